// tests/runtime/pulse_runtime_test.cpp - the whole reader against a PulseAudio daemon of the test's
// own: a chat item goes in, its speech comes out at the null sink's monitor.
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "../fakes/runtime_fixture.hpp"
#include "qv/testing/pulse_daemon.hpp"
#include "qv/voice_audio/pulse_host.hpp"

namespace qv::voice_runtime {
namespace pulse_runtime_test {
namespace {

using namespace std::chrono_literals;

// Polls a real-world outcome (a sound server, a recorder process) for at most `limit`.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

std::vector<float> read_s16(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> out;
  std::int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample))) {
    out.push_back(static_cast<float>(sample) / 32768.0F);
  }
  return out;
}

TEST(PulseRuntime, AChatItemIsHeardAtTheSinkMonitor) {
  if (!qv::testing::PulseDaemon::available()) GTEST_SKIP() << "pulseaudio, pactl or parec missing";
  qv::testing::PulseDaemon daemon;
  ASSERT_TRUE(daemon.ready());
  const auto recording = daemon.folder() / "monitor.raw";
  auto parec = daemon.record("qvtest.monitor", 48000, recording);
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(recording); }));

  fakes::RuntimeFixture f;
  fakes::install_spanish_pack(f.root.path());
  f.engines->configure = [](fakes::FakeEngine& engine) {
    engine.tone_hz = 440.0;
    engine.samples_for = [](std::string_view) { return std::size_t{24000}; };  // one second
  };
  RuntimeServices services;
  services.audio_host = std::shared_ptr<voice_audio::AudioHost>(voice_audio::make_pulse_host(daemon.server()));
  services.engine_factory = f.engines;
  RuntimeConfig config = f.config();
  config.volume = 1.0F;
  auto runtime = start_runtime(config, f.sink, services).value();
  voice_chat::Wire on;
  on.enabled = true;
  on.detect_lang = false;
  runtime->apply_reader_settings(on);
  ASSERT_TRUE(runtime->push_reader_event(voice_chat::ChatItem::build("c1", "ana", "hola a todos", 0)));

  ASSERT_TRUE(eventually([&] {
    for (const auto& event : f.sink->speaking_events()) {
      if (event.phase != SpeakingPhase::Start) return true;
    }
    return false;
  }));
  const auto events = f.sink->speaking_events();
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].phase, SpeakingPhase::Start);
  EXPECT_EQ(events[1].phase, SpeakingPhase::End) << (events[1].error ? events[1].error->display() : "");
  EXPECT_EQ(events[1].text, "ana dice: hola a todos");
  ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(recording) >= 2 * 48000 * 2; }));
  parec.stop();

  const auto samples = read_s16(recording);
  float peak = 0.0F;
  std::size_t loud = 0;
  for (float s : samples) {
    peak = std::max(peak, std::fabs(s));
    loud += std::fabs(s) > 0.1F ? 1 : 0;
  }
  EXPECT_NEAR(peak, 0.5F, 0.05F);
  EXPECT_GT(loud, 48000U / 4);  // a good part of the second of tone is there
}

}  // namespace
}  // namespace pulse_runtime_test
}  // namespace qv::voice_runtime
