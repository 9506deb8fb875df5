// pulse_host_test.cpp - the audio output against a real PulseAudio daemon of the test's own.
//
// What the player sends is recorded from the null sink's monitor with parec.
#include "qv/voice_audio/player.hpp"
#include "qv/voice_audio/pulse_host.hpp"

#include "qv/testing/pulse_daemon.hpp"
#include "qv/testing/temp_folder.hpp"
#include "tools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qv::voice_audio {
namespace pulse_host_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The conditions here depend on other processes, so this version sleeps between looks instead of
// spinning, and has a longer limit.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 10s) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// Gives each test a daemon of its own and a host connected to it, so a test may load and unload
// sinks without disturbing the others.
class PulseDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies may use host_ without a
    // null check. The same holds for the fatal ASSERT below.
    if (!qv::testing::PulseDaemon::available()) GTEST_SKIP() << "pulseaudio, pactl or parec missing";
    daemon_ = std::make_unique<qv::testing::PulseDaemon>();
    ASSERT_TRUE(daemon_->ready()) << "the daemon did not start";
    host_ = make_pulse_host(daemon_->server());
  }

  // Declared before the host, so the host is destroyed while the daemon still runs.
  std::unique_ptr<qv::testing::PulseDaemon> daemon_;
  std::unique_ptr<AudioHost> host_;
};

TEST_F(PulseDaemon, TheNullSinkIsTheDefaultOutput) {
  auto outputs = list_output_devices(*host_);
  ASSERT_TRUE(outputs.has_value()) << outputs.error().display();
  ASSERT_EQ(outputs->size(), 1U);
  const AudioDevice& sink = outputs->front();
  // The id is the host's name, a colon and the sink's name.
  EXPECT_EQ(sink.id, "PulseAudio:qvtest");
  EXPECT_TRUE(sink.is_default);
  EXPECT_EQ(sink.sample_rate, 48000U);
  EXPECT_EQ(sink.channels, 2);
  EXPECT_EQ(sink.sample_format, SampleFormat::F32);
  auto inputs = list_input_devices(*host_);
  ASSERT_TRUE(inputs.has_value());
  EXPECT_TRUE(inputs->empty());  // the monitor is not an input device
  // The host part of an id is matched without regard to case: the lower-case form finds the same
  // sink.
  auto by_host_case = resolve_output_device(*host_, DeviceSelector::id("pulseaudio:qvtest"));
  ASSERT_TRUE(by_host_case.has_value());
  EXPECT_EQ(by_host_case->config.sample_rate, 48000U);
}

TEST_F(PulseDaemon, AToneArrivesAtTheMonitorAtItsFrequencyAndLevel) {
  const auto recording = daemon_->folder() / "monitor.raw";
  auto parec = daemon_->record("qvtest.monitor", 48000, recording);
  // The file appears once parec is running. Playing earlier could lose the start of the tone.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(recording); }));

  auto player = open_output(*host_, DeviceSelector::default_device(), 0.5F);
  ASSERT_TRUE(player.has_value()) << player.error().display();
  EXPECT_EQ((*player)->sample_rate(), 48000U);
  ASSERT_TRUE((*player)->write(test::sine(440, 24000, 24000, 0.8F), 24000).has_value());
  // Without the flush the resampler would keep the end of the tone.
  ASSERT_TRUE((*player)->flush().has_value());
  ASSERT_TRUE(eventually([&] { return (*player)->is_idle(); }));
  EXPECT_FALSE((*player)->stream_error().has_value());
  // Speech written to the open stream waits behind the server's buffer: it must stay short.
  ASSERT_TRUE((*player)->latency().has_value());
  EXPECT_LT(*(*player)->latency(), 50ms);
  // Wait until the monitor has the whole second (and the silence after it) recorded.
  ASSERT_TRUE(eventually([&] { return std::filesystem::file_size(recording) >= 2 * 48000 * 2; }));
  // Recording ends before the file is read, so it no longer grows under the reader.
  parec.stop();

  const auto samples = test::read_s16(recording);
  // The recording starts with silence of unknown length; the tone begins at the first sample of
  // 0.05 or louder.
  std::size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) < 0.05F) ++first;
  ASSERT_LT(first + 48000, samples.size()) << "the tone never reached the monitor";
  // Cuts 2400 samples (50 ms) off each end of the one-second tone. The 43200 samples left, 0.9 s,
  // are free of the start and the end.
  const std::vector<float> tone(samples.begin() + static_cast<std::ptrdiff_t>(first) + 2400,
                                samples.begin() + static_cast<std::ptrdiff_t>(first) + 45600);
  // A loaded machine may leave short gaps (underruns) in the recording: the peak frequency and the
  // median block level are measured so that a gap does not change them.
  EXPECT_NEAR(test::peak_hz(tone, 48000, 400, 480), 440.0, 1.0);
  // The peak is 0.8 * 0.5 = 0.4 after the volume. A sine's RMS is its peak over the square root of
  // 2, here about 0.283, or -10.97 dB.
  const double expected_db = 20.0 * std::log10(0.8 * 0.5 / std::sqrt(2.0));
  EXPECT_NEAR(test::median_block_db(tone, 48000), expected_db, 0.5);
}

TEST_F(PulseDaemon, UnloadingTheSinkWhilePlayingEndsWithAnErrorNotAHang) {
  // pactl prints the index of the new module, which is needed to unload it. The rate of 44100
  // differs from the default sink's, so the check below shows that the right sink was opened.
  const std::string module = daemon_->pactl({"load-module", "module-null-sink", "sink_name=qvgone", "rate=44100"});
  ASSERT_FALSE(module.empty());
  auto player = open_output(*host_, DeviceSelector::id("PulseAudio:qvgone"), 1.0F);
  ASSERT_TRUE(player.has_value()) << player.error().display();
  EXPECT_EQ((*player)->sample_rate(), 44100U);
  // Five seconds of sound, so plenty is left to play when the sink goes away.
  ASSERT_TRUE((*player)->write(test::sine(440, 24000, 24000 * 5, 0.5F), 24000).has_value());
  // 4410 frames are 0.1 s at 44100 Hz, proof that the stream was running before the unload.
  ASSERT_TRUE(eventually([&] { return *(*player)->played_frames() > 4410; }));
  // Keeps only the index, without the line end that pactl adds.
  daemon_->pactl({"unload-module", module.substr(0, module.find('\n'))});
  // The loss of the sink reaches the player from the daemon some time after the unload, so the
  // error is awaited rather than checked at once.
  ASSERT_TRUE(eventually([&] { return (*player)->stream_error().has_value(); }));
  auto failed = (*player)->write(std::vector<float>{0.1F}, 24000);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code(), voice_core::Code::AudioDevice);
  const auto start = Clock::now();
  // Releasing a player whose stream has failed must not wait for sound that can no longer be
  // played.
  player->reset();
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(PulseHost, NoServerIsAnErrorNotAHang) {
  const qv::testing::TempFolder folder("qv-pulse-none-");
  // The socket path lies in a new, empty folder, so nothing can be listening there.
  auto host = make_pulse_host("unix:" + (folder / "nothing").string());
  const auto start = Clock::now();
  auto outputs = list_output_devices(*host);
  ASSERT_FALSE(outputs.has_value());
  EXPECT_EQ(outputs.error().code(), voice_core::Code::AudioDevice);
  EXPECT_LT(Clock::now() - start, 5s);
  // Making the host succeeds without a server; the failure shows when devices are listed or an
  // output is opened.
  auto player = open_output(*host, DeviceSelector::default_device(), 1.0F);
  EXPECT_FALSE(player.has_value());
}

}  // namespace
}  // namespace pulse_host_test
}  // namespace qv::voice_audio
