// The real quorvane-agent reading a live's chat aloud, headless: its fake cloud signs the user in
// and serves a voice catalogue with the synthetic "bench" speech pack (real widths; its end-of-speech
// head set to fire, so utterances end), which `voice_language_download` fetches; `voice_reader_set`
// turns the reader on; the agent's Chromium observes a live of the TikTok stand-in; 20 comments are
// pushed one at a time and each is read aloud into the null sink of a PulseAudio daemon of the
// test's own, recorded from its monitor with parec (tests/e2e/read_aloud_run.hpp). The latency of
// each comment, from the frame's push to its first sample at the monitor, is printed with its median
// and maximum. The agent runs on three processors, so its speech engine computes with one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qv/testing/pulse_daemon.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/read_aloud_run.hpp"

namespace qv::app::main::e2e {
namespace read_aloud_e2e_test {
namespace {

TEST(ReadAloudE2e, TwentyCommentsOfALiveAreReadAloudIntoTheSink) {
  if (!qv::testing::PulseDaemon::available()) GTEST_SKIP() << "pulseaudio, pactl or parec missing";
  if (!std::filesystem::exists("/usr/bin/chromium") || !std::filesystem::exists("/usr/bin/taskset")) {
    GTEST_SKIP() << "no Chromium or taskset on this machine";
  }
  qv::testing::ModelOptions model = qv::testing::bench_model();
  model.eos_bias = 20.0F;  // the end of speech fires at the first frame it may
  const auto pack = qv::testing::SpeechPack::make(model);
  ASSERT_TRUE(pack.has_value()) << pack.error();

  const auto run = run_read_aloud(*pack, {.agent = agent_program(), .processors = last_three_processors()});
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->download_bytes, pack->total_bytes());
  ASSERT_EQ(run->latencies_ms.size(), 20u);
  // Every comment is announced before it sounds and ends before the next is pushed.
  for (std::size_t n = 0; n < run->phases.size(); ++n) EXPECT_EQ(run->phases[n], n % 2 == 0 ? "start" : "end") << n;
  EXPECT_EQ(run->exit_code, 0);

  std::string each;
  for (const double ms : run->latencies_ms) each.append(" ").append(std::to_string(static_cast<int>(ms)));
  std::printf("read aloud, push to first sample at the sink (ms):%s\nmedian %.0f ms, max %.0f ms over %zu comments "
              "(the reader's first chunk: median %.0f ms); engine plan %s\n",
              each.c_str(), median(run->latencies_ms),
              *std::max_element(run->latencies_ms.begin(), run->latencies_ms.end()), run->latencies_ms.size(),
              median(run->first_chunk_ms), run->engine_plan.c_str());
}

}  // namespace
}  // namespace read_aloud_e2e_test
}  // namespace qv::app::main::e2e
