// tests/e2e/read_aloud_run.hpp - one run of the real agent reading a live's comments aloud.
//
// `run_read_aloud` starts a fake cloud that signs the user in and serves a voice catalogue with
// the given synthetic Spanish pack (SpeechPack), the TikTok stand-in with a live of "rosa", and a
// PulseAudio daemon of its own whose null sink's monitor parec records. It starts the agent
// headless in a fresh home, pinned with taskset to the given processors, with its model downloads
// and sound pointed at those stand-ins; signs in; waits for the catalogue the agent fetches; fetches
// the pack with `voice_language_download`; turns the reader on with `voice_reader_set` (Spanish,
// no language detection) and waits for its engine to load; observes the live; then pushes the
// comments one at a time. For each it notes the time from the frame's push to the first audible
// sample at the monitor, waits for its "voice://speaking" end and for the sink to fall silent,
// then pushes the next. Last it quits the agent through `app_quit_now`.
//
// Lives on: the calling thread, which it blocks for the whole run (a minute or two).
// Errors: the step that failed, as text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qv/testing/speech_pack.hpp"

namespace qv::app::main::e2e {

struct ReadAloudOptions {
  std::filesystem::path agent;  // the quorvane-agent program
  std::string processors;       // a taskset list: "9,10,11"
  std::size_t comments = 20;    // at most 20 (the run's own texts)
};

struct ReadAloudRun {
  std::vector<double> latencies_ms;     // per comment, push to first audible sample
  std::uint64_t download_bytes = 0;     // the `download_bytes` the download answered
  std::vector<double> first_chunk_ms;   // per comment, the reader's own time to its first chunk
  std::string engine_plan;              // the `plan` of `voice_status` once the engine is loaded
  std::vector<std::string> phases;      // every "voice://speaking" phase, in order
  std::optional<int> exit_code;         // the agent's, after app_quit_now
};

[[nodiscard]] std::expected<ReadAloudRun, std::string> run_read_aloud(const qv::testing::SpeechPack& pack,
                                                                      const ReadAloudOptions& options);

// The last three processors this process may use, as a taskset list (the engine computes with
// half of what it may use, rounded down: one thread); "0-2" when fewer are allowed.
[[nodiscard]] std::string last_three_processors();

[[nodiscard]] double median(std::vector<double> values);

}  // namespace qv::app::main::e2e
