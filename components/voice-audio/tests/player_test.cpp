// player_test.cpp - the audio output on the fake host: queueing, interrupts, progress, release.
#include "qv/voice_audio/player.hpp"

#include "qv/voice_audio/fake_host.hpp"
#include "counting_allocator.hpp"
#include "tools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <thread>

namespace qv::voice_audio {
namespace player_test {
namespace {

using namespace std::chrono_literals;
using voice_core::Code;
using Clock = std::chrono::steady_clock;

// Waits (bounded) for a condition that the playback thread makes true.
bool eventually(const std::function<bool()>& condition) {
  // The steady clock cannot be set back, so a condition that stays false ends the loop after 5 s
  // instead of hanging the test.
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::yield();
  }
  // One last look: this thread may have been off the processor past the deadline while the
  // condition became true.
  return condition();
}

// A fake host with a single output device and a player opened on it. Nothing leaves the ring until
// a test calls render, so the tests decide when sound is consumed. The player is declared after
// the host and is therefore destroyed first.
struct Rig {
  FakeHost host;
  std::unique_ptr<Player> player;

  explicit Rig(StreamFormat format = {24000, 1, SampleFormat::F32}, float volume = 1.0F) {
    FakeHost::Device device;
    device.uid = "speakers";
    device.name = "Speakers";
    device.output_format = format;
    host.devices_list = {device};
    host.default_output = 0;
    auto opened = open_output(host, DeviceSelector::default_device(), volume);
    // A fatal ASSERT returns from its function, which a constructor does not allow, so a failed
    // open is only recorded here and the player stays null.
    EXPECT_TRUE(opened.has_value());
    if (opened) player = std::move(*opened);
  }

  // There is a stream to return only once open_output has succeeded on this host.
  FakeStreamControl& stream() { return *host.stream(); }

  std::vector<float> render(std::size_t frames) {
    // The first instant stands for the callback, the second for when the buffer is heard. Passing
    // the same one twice gives a latency of zero.
    const auto now = Clock::now();
    return stream().render(frames, now, now);
  }

  // Renders until `frames` frames came out of the ring (bounded), returning them (mono device).
  std::vector<float> render_produced(std::size_t frames) {
    std::vector<float> out;
    // The playback thread fills the ring at its own pace, so one render may get only part of the
    // sound and pad the rest with silence. Asking for 1000 frames with 300 in the ring appends
    // those 300, and the next turn asks for 700.
    eventually([&] {
      const auto before = *player->played_frames();
      const auto buffer = render(frames - out.size());
      // The growth of the played counter tells real frames from padding; a sample of value zero
      // could be either.
      const auto taken = *player->played_frames() - before;
      // The counter is in frames and the buffer in samples, so cutting one by the other is right
      // only with one channel.
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(taken));
      return out.size() >= frames;
    });
    return out;
  }
};

TEST(Player, WritesAtTheDeviceRateArePlayedUnchanged) {
  Rig rig;
  EXPECT_TRUE(rig.player->is_idle());
  EXPECT_EQ(rig.player->sample_rate(), 24000U);
  // An empty write succeeds and must not make the player look busy.
  ASSERT_TRUE(rig.player->write({}, 24000).has_value());
  EXPECT_TRUE(rig.player->is_idle());

  auto refused = rig.player->write(std::vector<float>{0.1F}, 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), Code::InvalidInput);
  EXPECT_EQ(refused.error().detail(), "sample_rate = 0");

  const auto tone = test::sine(440, 24000, 1000, 0.5F);
  // The write has the device's rate, so no resampling touches the samples and the floats can be
  // compared exactly.
  ASSERT_TRUE(rig.player->write(tone, 24000).has_value());
  EXPECT_FALSE(rig.player->is_idle());
  EXPECT_EQ(rig.render_produced(1000), tone);
  EXPECT_TRUE(rig.player->is_idle());
  ASSERT_TRUE(rig.player->playing_since().has_value());
}

TEST(Player, ResampledFramesWaitForAFlush) {
  Rig rig({48000, 1, SampleFormat::F32});
  // The device runs at twice the written rate, so these 100 frames go through the resampler. They
  // are too few to make it hand anything on.
  ASSERT_TRUE(rig.player->write(test::sine(440, 24000, 100, 0.5F), 24000).has_value());
  EXPECT_TRUE(eventually([&] { return rig.player->is_idle(); }));  // held by the resampler
  // Idle here does not mean that the sound was heard: the render still gives only silence.
  EXPECT_EQ(rig.render(64), std::vector<float>(64, 0.0F));
  ASSERT_TRUE(rig.player->flush().has_value());
  // The flush pushes the held frames out: 100 * 48000 / 24000 = 200.
  EXPECT_EQ(rig.render_produced(200).size(), 200U);
  EXPECT_TRUE(eventually([&] { return rig.player->is_idle(); }));
}

TEST(Player, StopSkipsWhatIsBufferedAndQueuedAndTheNextWritePlaysFromItsStart) {
  Rig rig;
  ASSERT_TRUE(rig.player->write(std::vector<float>(24000, 0.1F), 24000).has_value());
  // Rendering a frame at a time until playback has begun makes sure that the stop interrupts a
  // sound that is already playing.
  ASSERT_TRUE(eventually([&] {
    (void)rig.render(1);
    return rig.player->playing_since().has_value();
  }));
  // 20 * 4800 frames are another 4 s behind the first second, so the stop has both buffered and
  // queued sound to skip.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(rig.player->write(std::vector<float>(4800, 0.2F), 24000).has_value());
  rig.player->stop();
  EXPECT_FALSE(rig.player->playing_since().has_value());
  // Taken after the stop and before the new write, so the growth checked at the end covers the
  // skipped frames as well as the new ones.
  const auto before = *rig.player->played_frames();
  // Each part has its own level (0.1, 0.2 and now 0.9), so a leftover of the old sound would show
  // in the comparison.
  ASSERT_TRUE(rig.player->write(std::vector<float>(480, 0.9F), 24000).has_value());

  std::vector<float> heard;
  ASSERT_TRUE(eventually([&] {
    const auto buffer = rig.render(256);
    for (float x : buffer) {
      // Zeros are padding from renders that found too little in the ring. All other samples are
      // kept, whatever their level, so stale sound is not filtered out by mistake.
      if (x != 0.0F) heard.push_back(x);
    }
    return heard.size() >= 480;
  }));
  EXPECT_EQ(heard, std::vector<float>(480, 0.9F));  // nothing of before the stop is heard
  EXPECT_GT(*rig.player->played_frames() - before, 480U);  // the skipped frames count as played
  EXPECT_TRUE(rig.player->playing_since().has_value());
}

TEST(Player, DrainWaitsAtMostFiftyMilliseconds) {
  Rig rig;
  ASSERT_TRUE(rig.player->write(std::vector<float>(48000, 0.3F), 24000).has_value());
  const auto start = Clock::now();
  // Two seconds are waiting and no one renders, so the drain cannot succeed and has to give up by
  // itself.
  EXPECT_FALSE(rig.player->drain());
  const auto waited = Clock::now() - start;
  // The lower bound shows that the drain really waited; the upper one is wide to allow for a
  // loaded machine.
  EXPECT_GE(waited, 50ms);
  EXPECT_LT(waited, 1s);
  (void)rig.render_produced(48000);
  const auto again = Clock::now();
  // Once the sound is rendered a drain can succeed. It is retried because a single call may give
  // up before the player has settled.
  EXPECT_TRUE(eventually([&] { return rig.player->drain(); }));
  EXPECT_LT(Clock::now() - again, 1s);
}

TEST(Player, ChannelsCarryTheSoundOnTheFirstTwoOnly) {
  Rig mono({24000, 1, SampleFormat::F32});
  ASSERT_TRUE(mono.player->write(std::vector<float>(4, 0.5F), 24000).has_value());
  EXPECT_EQ(mono.render_produced(4), std::vector<float>(4, 0.5F));

  Rig six({24000, 6, SampleFormat::I16});
  ASSERT_TRUE(six.player->write(std::vector<float>{0.5F, -1.0F}, 24000).has_value());
  // The value 99 is neither sound nor silence, so a sample that the render leaves untouched shows
  // up in the comparison.
  std::vector<std::int16_t> buffer(4 * 6, 99);
  ASSERT_TRUE(eventually([&] {
    std::fill(buffer.begin(), buffer.end(), 99);
    const auto now = Clock::now();
    six.stream().render_into(buffer.data(), buffer.size(), now, now);
    return buffer[0] != 0;
  }));
  // Four frames of six channels. 0.5 * 32768 = 16384 and -1.0 * 32768 = -32768, each on the first
  // two channels with zeros on the other four.
  const std::vector<std::int16_t> expected = {16384, 16384, 0, 0, 0, 0, -32768, -32768, 0, 0, 0, 0,
                                              0,     0,     0, 0, 0, 0, 0,      0,      0, 0, 0, 0};
  EXPECT_EQ(buffer, expected);  // two frames of sound, then silence for the rest of the buffer
}

TEST(Player, VolumeIsClampedAndApplied) {
  struct Case {
    float volume;
    float heard;
  };
  // 1.5 is limited to 1 and leaves 0.5 as it is; -0.2 and NaN both become 0, so a bad volume
  // mutes; 0.5 * 0.5 = 0.25. These products are exact in binary, so the floats are compared
  // without a tolerance.
  for (const Case c : {Case{1.5F, 0.5F}, Case{-0.2F, 0.0F}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0F},
                       Case{0.5F, 0.25F}}) {
    Rig rig;
    // The volume is set before the write, so none of the frames can come out at the opening
    // volume.
    rig.player->set_volume(c.volume);
    ASSERT_TRUE(rig.player->write(std::vector<float>(8, 0.5F), 24000).has_value());
    EXPECT_EQ(rig.render_produced(8), std::vector<float>(8, c.heard)) << c.volume;
  }
}

TEST(Player, ProgressInstantsComeFromTheRenderCallback) {
  Rig rig({48000, 2, SampleFormat::F32});
  // Before the first render there is no callback instant to reckon from, so both values are
  // absent.
  EXPECT_FALSE(rig.player->ends_at().has_value());
  EXPECT_FALSE(rig.player->latency().has_value());
  // 960 frames at 48000 Hz last 20 ms, enough for two renders of 480.
  ASSERT_TRUE(rig.player->write(std::vector<float>(960, 0.1F), 48000).has_value());
  ASSERT_TRUE(eventually([&] {
    const auto now = Clock::now();
    const auto before = *rig.player->played_frames();
    (void)rig.stream().render(480, now, now + 25ms);
    // A render counts only if all 480 frames were sound. At most 480 frames are then left.
    return *rig.player->played_frames() - before == 480;
  }));
  const auto rendered = Clock::now();
  ASSERT_TRUE(rig.player->ends_at().has_value());
  const auto after = *rig.player->ends_at() - rendered;
  // The 480 frames left last 10 ms from the callback, less the time since then. The 25 ms until
  // the buffer is heard are not part of this; they appear only in the latency.
  EXPECT_GT(after, 5ms);
  EXPECT_LE(after, 10ms);
  ASSERT_TRUE(rig.player->latency().has_value());
  EXPECT_NEAR(rig.player->latency()->count(), 0.025, 1e-6);
}

TEST(Player, AStreamErrorIsReturnedByEveryLaterWrite) {
  Rig rig;
  // An xrun is a passing gap in the sound, so the write after it still succeeds.
  rig.stream().report({HostError::Kind::Xrun, {}});
  EXPECT_TRUE(rig.player->write(std::vector<float>{0.1F}, 24000).has_value());
  rig.stream().report({HostError::Kind::Other, "unplugged"});
  // Two writes show that the error stays: the first failure does not use it up.
  for (int i = 0; i < 2; ++i) {
    auto failed = rig.player->write(std::vector<float>{0.1F}, 24000);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().detail(), "unplugged");
  }
  ASSERT_TRUE(rig.player->stream_error().has_value());
  EXPECT_EQ(rig.player->stream_error()->code(), Code::AudioDevice);
}

TEST(Player, ReleaseReturnsPromptlyWithTheRingFull) {
  Rig rig;
  // 40 s at the device rate: the ring takes 30, the playback thread waits with the rest.
  ASSERT_TRUE(rig.player->write(std::vector<float>(24000 * 40, 0.1F), 24000).has_value());
  // A first sample of sound proves that the playback thread is at work before the player is
  // released.
  ASSERT_TRUE(eventually([&] { return rig.render(1).front() != 0.0F; }));
  const auto start = Clock::now();
  // No one renders any more, so the ring will not make room. The release has to end the playback
  // thread's wait itself.
  rig.player.reset();
  EXPECT_LT(Clock::now() - start, 500ms);
  // The host still holds the stream after the player is gone, so its state can be checked.
  EXPECT_TRUE(rig.host.stream()->released());
}

TEST(Player, OpeningFailsWithTheDeviceError) {
  // A host without devices has no default output to resolve.
  FakeHost host;
  auto none = open_output(host, DeviceSelector::default_device(), 1.0F);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().detail(), "no se encontró el dispositivo Default");

  FakeHost::Device silent;
  silent.uid = "zero";
  // A device that reports rate 0 is refused at opening, with the same detail as a write at rate 0.
  silent.output_format = StreamFormat{0, 2, SampleFormat::F32};
  host.devices_list = {silent};
  auto zero = open_output(host, DeviceSelector::id("Fake:zero"), 1.0F);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().detail(), "sample_rate = 0");
}

TEST(Player, TheRenderPathAllocatesNothing) {
  Rig rig({48000, 2, SampleFormat::I16});
  // One second at 24000 Hz becomes 48000 device frames, the count awaited below. The case covers
  // resampled sound, two channels and conversion to I16.
  ASSERT_TRUE(rig.player->write(test::sine(440, 24000, 24000, 0.5F), 24000).has_value());
  ASSERT_TRUE(rig.player->flush().has_value());
  // The buffer is made before counting starts. render_into fills it in place, where render would
  // return a new vector.
  std::vector<std::int16_t> buffer(512 * 2);
  std::size_t allocations = 0;
  std::uint64_t played = 0;
  ASSERT_TRUE(eventually([&] {
    const auto now = Clock::now();
    // Counting is on only around the render, so what the test itself allocates is left out.
    test::count_allocations(true);
    rig.stream().render_into(buffer.data(), buffer.size(), now, now + 5ms);
    // Switching the counter off yields the count of this one render, which is added up over all
    // turns.
    allocations += test::count_allocations(false);
    played = *rig.player->played_frames();
    return played >= 48000;
  }));
  EXPECT_EQ(allocations, 0U);
}

}  // namespace
}  // namespace player_test
}  // namespace qv::voice_audio
