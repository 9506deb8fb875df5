// tests/loudness_test.cpp - our integrated loudness against ffmpeg's ebur128 filter on the same
// audio, written as WAV at test time: a tone, pink noise and speech from the "micro" model.
#include "qv/voice_runtime/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>

#include "qv/testing/speech_model.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/testing/wav_file.hpp"
#include "qv/voice_audio/resampler.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"

namespace qv::voice_runtime {
namespace loudness_test {
namespace {

// Feeds the same samples to integrated_loudness and to ffmpeg and requires close agreement, then
// checks the function alone on sines of known level, silence, empty input and a rate of zero. The
// tone, noise and speech generators give mono floats at kRate; quantized turns them into the PCM
// that ffmpeg reads from a WAV file and that our meter gets back through as_float. The comparison
// needs an ffmpeg command that the shell can find.
constexpr std::uint32_t kRate = 24000;

// The samples as 16-bit PCM, and back, so both meters read exactly the same values.
std::vector<std::int16_t> quantized(std::span<const float> samples) {
  std::vector<std::int16_t> out;
  out.reserve(samples.size());
  // The clamp comes before the cast because a larger value would not fit 16 bits. Full scale maps
  // to 32767 and -32767, so -32768 never appears; 0.25 gives 8191.75 and rounds to 8192.
  for (float s : samples) out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0F, 1.0F) * 32767.0F)));
  return out;
}

std::vector<float> as_float(std::span<const std::int16_t> pcm) {
  std::vector<float> out;
  out.reserve(pcm.size());
  for (std::int16_t s : pcm) out.push_back(static_cast<float>(s) / 32767.0F);
  return out;
}

// ffmpeg's integrated loudness of the WAV file: the last value its ebur128 filter reports per
// frame (three decimals, where its summary prints one).
std::optional<double> ffmpeg_loudness(const std::filesystem::path& wav) {
  const auto values = wav.parent_path() / (wav.stem().string() + ".r128");
  // ebur128 attaches its readings to the frames as metadata, ametadata prints the one chosen key
  // to the file, and the null output discards the audio. The quotes keep paths with spaces in one
  // piece.
  const std::string command = "ffmpeg -hide_banner -nostats -loglevel error -i '" + wav.string() +
                              "' -af ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file='" +
                              values.string() + "' -f null - 2>&1";
  // A missing ffmpeg ends here as well, so the comparison test fails on it instead of being
  // skipped.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(values);
  std::optional<double> last;
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view kKey = "lavfi.r128.I=";
    // Each reading covers the audio up to its frame, so the last one stands for the whole file.
    // With no matching line the result stays empty.
    if (line.starts_with(kKey)) last = std::strtod(line.c_str() + kKey.size(), nullptr);
  }
  return last;
}

std::vector<float> tone(double hz, float amplitude, double seconds) {
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  }
  return out;
}

// Pink noise by Paul Kellet's filter over seeded white noise.
std::vector<float> pink_noise(double seconds) {
  // The fixed seed repeats the same noise on every run with a given standard library.
  std::mt19937 random(42);
  std::uniform_real_distribution<float> white(-1.0F, 1.0F);
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (float& sample : out) {
    const float w = white(random);
    b0 = 0.99886F * b0 + w * 0.0555179F;
    b1 = 0.99332F * b1 + w * 0.0750759F;
    b2 = 0.96900F * b2 + w * 0.1538520F;
    b3 = 0.86650F * b3 + w * 0.3104856F;
    b4 = 0.55000F * b4 + w * 0.5329522F;
    b5 = -0.7616F * b5 - w * 0.0168980F;
    // b6 still holds the value from the previous sample here; its update has to stay below this
    // line.
    sample = 0.05F * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362F);
    b6 = w * 0.115926F;
  }
  return out;
}

std::vector<float> micro_speech(const std::filesystem::path& folder) {
  const qv::testing::ModelOptions model = qv::testing::micro_model();
  qv::testing::VoicesOptions voices;
  // The voices file takes its dimensions from the model so that the two files fit together.
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices = {{"alba", 4}};
  const auto model_path = folder / "micro.gguf";
  const auto voices_path = folder / "micro-voices.bin";
  EXPECT_TRUE(qv::testing::write_model(model_path, model));
  EXPECT_TRUE(qv::testing::write_voices(voices_path, voices));
  auto engine = voice_engine::QvttsEngine::load({.model_path = model_path, .voices_path = voices_path,
                                                 .device = voice_core::DeviceSpec::cpu(), .flash_attn = true,
                                                 .lang = voice_core::Lang::En, .n_threads = 1});
  EXPECT_TRUE(engine.has_value());
  std::vector<float> samples;
  // EXPECT does not leave the function, so each failure needs its own return. The caller then gets
  // empty samples and stops at its finite check.
  if (!engine) return samples;
  voice_core::SynthOptions options;
  options.seed = 7;
  const std::string text = "hello from the test, this is what the reader would say to the chat today";
  const std::uint32_t rate = (*engine)->info().sample_rate;
  // One sentence may be too short, so synthesis repeats with seeds 7, 8 and so on until three
  // seconds at the engine's own rate are collected.
  while (samples.size() < 3 * rate) {
    const auto made = (*engine)->synthesize(text, std::string("alba"), options, [&](std::span<const float> block) {
      samples.insert(samples.end(), block.begin(), block.end());
      return true;
    });
    EXPECT_TRUE(made.has_value());
    if (!made) break;
    ++*options.seed;
  }
  // The micro model speaks at a very low rate; the meters compare at the rate real engines use.
  auto resampler = voice_audio::build_resampler(rate, kRate);
  EXPECT_TRUE(resampler.has_value());
  std::vector<float> at_rate;
  if (!resampler) return at_rate;
  const auto keep = [&](std::span<const float> block, std::uint64_t) { at_rate.insert(at_rate.end(), block.begin(), block.end()); };
  resampler->feed(samples, 0, keep);
  resampler->flush(0, keep);
  return at_rate;
}

TEST(Loudness, AgreesWithFfmpegWithinATenthOfALoudnessUnit) {
  ::qv::testing::TempFolder folder("qv-loudness-");
  struct Case {
    std::string name;
    std::vector<float> samples;
    std::uint32_t rate;
  };
  std::vector<Case> cases = {{"tone", tone(1000.0, 0.25F, 5.0), kRate}, {"pink", pink_noise(6.0), kRate}};
  cases.push_back({"speech", micro_speech(folder.path()), kRate});
  for (const Case& c : cases) {
    const std::vector<std::int16_t> pcm = quantized(c.samples);
    const auto wav = folder / (c.name + ".wav");
    const std::vector<std::byte> bytes = qv::testing::pcm16_wav(c.rate, 1, pcm);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // ffmpeg opens it.
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    const double ours = integrated_loudness(as_float(pcm), c.rate).value();
    const std::optional<double> theirs = ffmpeg_loudness(wav);
    ASSERT_TRUE(theirs.has_value()) << c.name;
    ASSERT_TRUE(std::isfinite(ours)) << c.name;
    EXPECT_NEAR(ours, *theirs, 0.1) << c.name;
    std::printf("%s: ours %.3f LUFS, ffmpeg %.3f LUFS\n", c.name.c_str(), ours, *theirs);
  }
}

TEST(Loudness, KnownLevelsSilenceAndRefusedRates) {
  // A full-scale 997 Hz sine reads -3.01 LUFS; the filters designed for 24 kHz shift it slightly.
  EXPECT_NEAR(integrated_loudness(tone(997.0, 1.0F, 3.0), kRate).value(), -3.01, 0.05);
  // A tenth of the amplitude is 20 dB less: -3.01 - 20 = -23.01.
  EXPECT_NEAR(integrated_loudness(tone(997.0, 0.1F, 3.0), kRate).value(), -23.01, 0.05);
  const std::vector<float> silence(kRate * 2, 0.0F);
  // Silence and empty input are valid and read minus infinity; a caller that computes with the
  // result has to check for that. Only the zero rate below returns an error.
  EXPECT_EQ(integrated_loudness(silence, kRate).value(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(integrated_loudness({}, kRate).value(), -std::numeric_limits<double>::infinity());
  const auto refused = integrated_loudness(silence, 0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().display().find("ebur128: ") != std::string::npos) << refused.error().display();
}

}  // namespace
}  // namespace loudness_test
}  // namespace qv::voice_runtime
