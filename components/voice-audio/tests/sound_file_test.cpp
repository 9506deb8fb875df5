// sound_file_test.cpp - sound file checks and decoding of files made by sox and ffmpeg.
#include "qv/voice_audio/sound_file.hpp"

#include "qv/testing/temp_folder.hpp"
#include "qv/testing/wav_file.hpp"
#include "tools.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

namespace qv::voice_audio {
namespace sound_file_test {
namespace {

using voice_core::Code;

// Takes unsigned values so that characters and numbers can be mixed in one list.
std::vector<std::byte> bytes_of(std::initializer_list<unsigned> values) {
  std::vector<std::byte> out;
  for (unsigned v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

void write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::expected<DecodedSound, SoundError> decode(std::span<const std::byte> bytes) {
  // A flag that is never set, for the tests that do not cancel.
  const std::atomic<bool> cancel{false};
  return decode_sound(bytes, cancel);
}

// For the tests that need files made by sox and ffmpeg. Tests without these tools use plain TEST,
// so they run even where the tools are missing.
class SoundFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_program("sox") || !test::have_program("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg missing";
  }
  // A 440 Hz tone written by sox as WAV.
  std::filesystem::path sox_tone(const std::string& name, const std::string& rate, const std::string& channels,
                                 const std::string& seconds, const std::string& bits = "16") {
    const auto path = folder_ / name;
    // 32 bits stand for float samples here, any other depth for signed integers.
    const std::string encoding = bits == "32" ? "floating-point" : "signed-integer";
    // The -D option turns dither off, so sox adds no random noise to the samples. The -n takes the
    // place of an input file, as synth makes the tone.
    EXPECT_EQ(test::run({"sox", "-q", "-D", "-n", "-r", rate, "-c", channels, "-b", bits, "-e", encoding,
                         path.string(), "synth", seconds, "sine", "440", "vol", "0.5"}),
              0)
        << name;
    return path;
  }
  // A 440 Hz tone encoded by ffmpeg (mp3 or ogg vorbis).
  std::filesystem::path ffmpeg_tone(const std::string& name, const std::string& seconds,
                                    std::vector<std::string> codec) {
    // The -nostdin option keeps ffmpeg from reading the test's own input, and -y lets it overwrite
    // without asking.
    std::vector<std::string> tool = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=" + seconds, "-ac", "1"};
    // ffmpeg applies options to the file that follows them, so the codec goes after the input and
    // before the output path.
    tool.insert(tool.end(), codec.begin(), codec.end());
    const auto path = folder_ / name;
    tool.push_back(path.string());
    EXPECT_EQ(test::run(tool), 0) << name;
    return path;
  }
  // What ffmpeg decodes the file to, mono 32-bit floats.
  std::vector<float> ffmpeg_decode(const std::filesystem::path& path) {
    // The raw file's name keeps the original extension, so sounds that differ only in that do not
    // overwrite each other.
    const auto raw = folder_ / (path.filename().string() + ".raw");
    EXPECT_EQ(test::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", path.string(), "-ac", "1", "-f",
                         "f32le", raw.string()}),
              0);
    return test::read_f32(raw);
  }

  qv::testing::TempFolder folder_{"qv-sound-files-"};
};

TEST(SoundDetect, FormatsAreToldByTheirFirstBytes) {
  struct Case {
    std::vector<std::byte> bytes;
    Code code;
    const char* reason;
    const char* detail;
  };
  std::vector<std::byte> riff = bytes_of({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  const Case cases[] = {
      {{}, Code::SoundUnsupported, "empty", "archivo vacío"},
      {bytes_of({0xFF}), Code::SoundUnsupported, "unknown_format", "no es wav, mp3 ni ogg"},
      {bytes_of({0xFF, 0xFD, 0x90, 0x00}), Code::SoundUnsupported, "unknown_format", "no es wav, mp3 ni ogg"},
      {bytes_of({'f', 'L', 'a', 'C', 0, 0}), Code::SoundUnsupported, "unknown_format", "no es wav, mp3 ni ogg"},
      // Recognised, then refused by the decoder rather than as an unknown format.
      {riff, Code::SoundDecode, nullptr, nullptr},
      {bytes_of({'O', 'g', 'g', 'S', 1, 2, 3}), Code::SoundDecode, nullptr, nullptr},
      {bytes_of({'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}), Code::SoundDecode, nullptr, nullptr},
      {bytes_of({0xFF, 0xFB, 0x90, 0x00}), Code::SoundDecode, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto decoded = decode(c.bytes);
    ASSERT_FALSE(decoded.has_value()) << c.bytes.size();
    // Rows without a reason are recognised as one of the formats but hold no usable sound. Which
    // error the decoder gives is left open, as long as it is not an unknown format.
    if (c.reason == nullptr) {
      EXPECT_NE(decoded.error().code, std::optional<std::string>("unknown_format")) << c.bytes.size();
      EXPECT_TRUE(decoded.error().error.code() == Code::SoundDecode ||
                  decoded.error().error.code() == Code::SoundUnsupported)
          << decoded.error().error.display();
      continue;
    }
    EXPECT_EQ(decoded.error().error.code(), c.code);
    EXPECT_EQ(decoded.error().code, std::optional<std::string>(c.reason));
    EXPECT_EQ(decoded.error().error.detail(), c.detail);
  }
}

TEST(SoundPath, ChecksWithoutDecoding) {
  const qv::testing::TempFolder folder("qv-sound-path-");
  // Zeros are no sound at all, yet the file is accepted below: only the path, the kind of file and
  // the size are checked.
  std::vector<std::byte> limit(kMaxSoundFileBytes);
  write_file(folder / "limit.wav", limit);
  // One byte over the limit; together the two files test both sides of the boundary.
  limit.push_back(std::byte{0});
  write_file(folder / "over.wav", limit);

  struct Case {
    std::string path;
    const char* reason;  // nullptr: accepted
  };
  // An empty path counts as relative, a folder is not a file, and a path that goes on below a
  // plain file is reported as not found.
  const Case cases[] = {
      {"", "relative_path"},
      {"sounds/a.wav", "relative_path"},
      {folder.path().string(), "not_a_file"},
      {(folder / "missing.wav").string(), "not_found"},
      {(folder / "limit.wav" / "inside.wav").string(), "not_found"},
      {(folder / "limit.wav").string(), nullptr},
      {(folder / "." / "limit.wav").string(), nullptr},
      {(folder / "over.wav").string(), "file_too_large"},
  };
  for (const auto& c : cases) {
    auto checked = resolve_sound_path(c.path);
    if (c.reason == nullptr) {
      ASSERT_TRUE(checked.has_value()) << c.path;
      // Both accepted rows must give this path, so the extra dot in the second one is removed.
      EXPECT_EQ(checked->path, (folder / "limit.wav").string());
      EXPECT_EQ(checked->size, kMaxSoundFileBytes);
      EXPECT_GT(checked->modified_ns, Uint128{0});
      continue;
    }
    ASSERT_FALSE(checked.has_value()) << c.path;
    EXPECT_EQ(checked.error().code, std::optional<std::string>(c.reason)) << c.path;
  }
  auto relative = resolve_sound_path("a.wav");
  EXPECT_EQ(relative.error().error.detail(), "ruta relativa: a.wav");
  auto over = resolve_sound_path((folder / "over.wav").string());
  EXPECT_EQ(over.error().error.code(), Code::SoundTooLarge);
  // The limit is 20 * 1024 * 1024 = 20971520 bytes, and the file has one more.
  EXPECT_EQ(over.error().error.detail(), "20971521 bytes (tope 20971520)");
}

TEST(SoundDecode, AHeaderWithoutSamplesHasNoAudio) {
  // The header is valid but no samples follow it. The reason is the same as for a file of zero
  // bytes, but the error code is SoundDecode instead of SoundUnsupported.
  auto decoded = decode(qv::testing::pcm16_wav(24000, 1, {}));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().error.code(), Code::SoundDecode);
  EXPECT_EQ(decoded.error().error.detail(), "el archivo no tiene audio");
  EXPECT_EQ(decoded.error().code, std::optional<std::string>("empty"));
}

TEST(SoundDecode, StereoIsMixedDownAndIncompleteFramesDropped) {
  // Five values on two channels make two whole frames; the last value has no partner and is
  // dropped.
  const std::vector<std::int16_t> data = {16384, -16384, 8192, 8192, 100};
  auto decoded = decode(qv::testing::pcm16_wav(48000, 2, data));
  ASSERT_TRUE(decoded.has_value()) << decoded.error().error.display();
  EXPECT_EQ(decoded->rate, 48000U);
  // Each frame becomes the mean of its channels: (16384 - 16384) / 2 = 0, and (8192 + 8192) / 2 =
  // 8192, which is 0.25 of 32768.
  EXPECT_EQ(decoded->samples, (std::vector<float>{0.0F, 0.25F}));
}

TEST_F(SoundFiles, ThirtySecondsAreTheLongestSound) {
  auto exact = decode(test::read_bytes(sox_tone("30s.wav", "48000", "2", "30.0")));
  ASSERT_TRUE(exact.has_value()) << exact.error().error.display();
  // Exactly 30 s is still accepted. The count is per frame, not per channel, as stereo is mixed
  // down to mono.
  EXPECT_EQ(exact->samples.size(), 48000U * 30);
  EXPECT_EQ(exact->rate, 48000U);

  // One millisecond more is 48 frames at 48000 Hz, enough to be refused.
  auto longer = decode(test::read_bytes(sox_tone("30s1.wav", "48000", "2", "30.001")));
  ASSERT_FALSE(longer.has_value());
  EXPECT_EQ(longer.error().error.code(), Code::SoundTooLarge);
  EXPECT_EQ(longer.error().error.detail(), "más de 30000 ms de audio");
  EXPECT_EQ(longer.error().code, std::optional<std::string>("audio_too_long"));
}

TEST_F(SoundFiles, PcmAndFloatWavEqualWhatFfmpegDecodes) {
  for (const char* bits : {"16", "32"}) {
    const auto path = sox_tone(std::string("mono") + bits + ".wav", "22050", "1", "1.5", bits);
    auto ours = decode(test::read_bytes(path));
    ASSERT_TRUE(ours.has_value()) << ours.error().error.display();
    EXPECT_EQ(ours->rate, 22050U);
    // Exact equality is possible because neither side resamples or mixes: the file is mono and
    // keeps its rate.
    EXPECT_EQ(ours->samples, ffmpeg_decode(path)) << bits;
  }
}

// The normalised correlation of `ours` against `theirs` at the best lag within ±max_lag.
double best_correlation(const std::vector<float>& ours, const std::vector<float>& theirs, int max_lag) {
  // The lowest value a correlation can have, so a sound with no overlap at any lag fails the
  // caller's check.
  double best = -1;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double dot = 0, a2 = 0, b2 = 0;
    // Leaves out 5000 samples at each end, where decoders differ in padding, and takes one sample
    // in three to save time. The sum stands on the left because size() - 5000 would wrap around
    // for a short sound.
    for (std::size_t i = 5000; i + 5000 < ours.size(); i += 3) {
      const auto j = static_cast<std::ptrdiff_t>(i) + lag;
      // The lag can point before the start or past the end of the other sound; such pairs are left
      // out of all three sums.
      if (j < 0 || static_cast<std::size_t>(j) >= theirs.size()) continue;
      dot += static_cast<double>(ours[i]) * theirs[static_cast<std::size_t>(j)];
      a2 += static_cast<double>(ours[i]) * ours[i];
      b2 += static_cast<double>(theirs[static_cast<std::size_t>(j)]) * theirs[static_cast<std::size_t>(j)];
    }
    // Both energies come from the same pairs as the product, so the quotient stays between -1 and
    // 1 and does not depend on loudness. A silent overlap would divide by zero and is skipped.
    if (a2 > 0 && b2 > 0) best = std::max(best, dot / std::sqrt(a2 * b2));
  }
  return best;
}

TEST_F(SoundFiles, Mp3AndOggDecodeCloseToFfmpeg) {
  struct Case {
    const char* name;
    std::vector<std::string> codec;
    std::string magic;
  };
  // The second mp3 is written without an ID3 tag and without a Xing header, so it starts directly
  // with a frame. This covers both ways of recognising an mp3.
  const Case cases[] = {
      {"tagged.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, "ID3"},
      {"bare.mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "0", "-write_xing", "0"}, "\xFF"},
      {"tone.ogg", {"-c:a", "libvorbis", "-q:a", "5"}, "OggS"},
  };
  for (const auto& c : cases) {
    const auto path = ffmpeg_tone(c.name, "2", c.codec);
    const auto bytes = test::read_bytes(path);
    ASSERT_GE(bytes.size(), 4U);
    // Makes sure that ffmpeg wrote the kind of start the case is about; otherwise two rows could
    // test the same path.
    EXPECT_EQ(std::memcmp(bytes.data(), c.magic.data(), c.magic.size()), 0) << c.name;
    auto ours = decode(bytes);
    ASSERT_TRUE(ours.has_value()) << c.name << ": " << ours.error().error.display();
    EXPECT_EQ(ours->rate, 44100U) << c.name;
    const auto theirs = ffmpeg_decode(path);
    // Decoders may keep or cut the codec's padding, so the lengths may differ by up to 3000
    // frames, about 68 ms at 44100 Hz.
    EXPECT_NEAR(static_cast<double>(ours->samples.size()), static_cast<double>(theirs.size()), 3000) << c.name;
    // The lag of up to 2400 frames, about 54 ms, makes up for a different start; after that the
    // waveforms must nearly coincide.
    EXPECT_GT(best_correlation(ours->samples, theirs, 2400), 0.99) << c.name;
  }
}

TEST_F(SoundFiles, ACancelledDecodeStops) {
  const auto bytes = test::read_bytes(ffmpeg_tone("long.ogg", "25", {"-c:a", "libvorbis"}));
  // The flag is already set when decoding starts. The sound is 25 s long, below the 30 s limit, so
  // its length cannot be the cause of the error.
  const std::atomic<bool> cancel{true};
  auto decoded = decode_sound(bytes, cancel);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().error.code_name(), "VOICE_CANCELLED");
}

TEST_F(SoundFiles, TruncatedAndRandomFilesEndInAnErrorOrLessAudio) {
  const auto mp3 = test::read_bytes(ffmpeg_tone("cut.mp3", "2", {"-c:a", "libmp3lame"}));
  const auto ogg = test::read_bytes(ffmpeg_tone("cut.ogg", "2", {"-c:a", "libvorbis"}));
  const auto pcm = test::read_bytes(sox_tone("cut.wav", "24000", "1", "2"));
  // A fixed seed damages the same bytes with the same values in each run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (const auto* whole : {&mp3, &ogg, &pcm}) {
    // From a bare start of 5 bytes, through 60 bytes and a third of the file, to a file that lacks
    // only its last byte.
    for (const std::size_t keep : {std::size_t{5}, std::size_t{60}, whole->size() / 3, whole->size() - 1}) {
      const std::span<const std::byte> part(whole->data(), keep);
      auto decoded = decode(part);
      // A cut file may fail or give the part that is there, but a success without samples is not
      // allowed.
      if (decoded) {
        EXPECT_FALSE(decoded->samples.empty());
      }
    }
    std::vector<std::byte> noisy = *whole;
    // The first 64 bytes stay as they are, so the format is still recognised and the damage
    // reaches the decoder. After that one byte in 97 is replaced. The decode only has to return;
    // either outcome will do.
    for (std::size_t i = 64; i < noisy.size(); i += 97) noisy[i] = static_cast<std::byte>(random());
    (void)decode(noisy);
  }
  std::vector<std::byte> noise(4096);
  for (auto& b : noise) b = static_cast<std::byte>(random());
  EXPECT_FALSE(decode(noise).has_value());
}

TEST_F(SoundFiles, ReadWavTakesAtMostTheFramesAsked) {
  const auto path = sox_tone("reference.wav", "24000", "2", "2");
  auto whole = read_wav(path);
  ASSERT_TRUE(whole.has_value()) << whole.error().display();
  // Two seconds at 24000 Hz are 48000 frames, and the two channels become one sample per frame.
  EXPECT_EQ(whole->samples.size(), 48000U);
  EXPECT_EQ(whole->rate, 24000U);
  auto cut = read_wav(path, 24000);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->samples.size(), 24000U);
  // The limit only cuts the end: what is read equals the start of the whole file.
  EXPECT_EQ(std::vector<float>(whole->samples.begin(), whole->samples.begin() + 24000), cut->samples);

  auto missing = read_wav(folder_ / "missing.wav");
  ASSERT_FALSE(missing.has_value());
  // A file that cannot be opened is reported as Io, not as a decoding error.
  EXPECT_EQ(missing.error().code(), Code::Io);
}

}  // namespace
}  // namespace sound_file_test
}  // namespace qv::voice_audio
