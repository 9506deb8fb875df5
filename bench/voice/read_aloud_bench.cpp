// read_aloud_bench.cpp - a live's comments read aloud by the optimised agent, end to end.
//
// The agent of this build runs headless on three processors (its speech engine computing with one
// thread) against the fake cloud, the TikTok stand-in and a PulseAudio daemon of its own; it
// downloads the synthetic "bench" speech pack (real widths), turns the reader on and observes a
// live whose 20 comments are pushed one at a time (app/main/tests/e2e/read_aloud_run.hpp). Printed:
// each comment's time from the frame's push to its first sample at the sink's monitor, with the
// median and the maximum; the goal, a median under 500 ms, as a line of scripts/bench's goal table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "qv/bench/figures.hpp"
#include "qv/testing/pulse_daemon.hpp"
#include "tests/e2e/read_aloud_run.hpp"

using qv::app::main::e2e::ReadAloudOptions;

namespace {

void print_goal(std::optional<double> median_ms) {
  qv::bench::print_at_most("read aloud: comment pushed to its first sample, median", median_ms, "ms", 0, 500);
}

}  // namespace

// Usage: voice_read_aloud_bench [comments, default 20] (processors: QV_BENCH_PROCESSORS, else the
// last three this process may use)
int main(int argc, char** argv) {
  if (!qv::testing::PulseDaemon::available()) {
    std::printf("skipped: pulseaudio, pactl or parec missing\n");
    print_goal(std::nullopt);
    return 0;
  }
  ReadAloudOptions options{.agent = QV_BENCH_AGENT_PROGRAM, .processors = qv::app::main::e2e::last_three_processors()};
  if (argc > 1) options.comments = static_cast<std::size_t>(std::clamp(std::atoi(argv[1]), 1, 20));
  if (const char* processors = std::getenv("QV_BENCH_PROCESSORS")) options.processors = processors;
  qv::testing::ModelOptions model = qv::testing::bench_model();
  model.eos_bias = 20.0F;  // utterances end at the first frame the end of speech may fire
  const auto pack = qv::testing::SpeechPack::make(model);
  if (!pack) {
    std::fprintf(stderr, "pack: %s\n", pack.error().c_str());
    return 1;
  }
  const auto run = qv::app::main::e2e::run_read_aloud(*pack, options);
  if (!run) {
    std::fprintf(stderr, "run: %s\n", run.error().c_str());
    return 1;
  }
  std::printf("processors %s; engine plan %s\n", options.processors.c_str(), run->engine_plan.c_str());
  std::printf("push to first sample at the sink (ms):");
  for (const double ms : run->latencies_ms) std::printf(" %.0f", ms);
  const double median = qv::app::main::e2e::median(run->latencies_ms);
  std::printf("\nmedian %.0f ms, max %.0f ms over %zu comments (the reader's first chunk: median %.0f ms)\n", median,
              *std::max_element(run->latencies_ms.begin(), run->latencies_ms.end()), run->latencies_ms.size(),
              qv::app::main::e2e::median(run->first_chunk_ms));
  print_goal(median);
  return 0;
}
