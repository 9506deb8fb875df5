// qv/voice_engine/calibration_test.cpp - medians, the device choice, the fingerprint and the file.
#include "qv/voice_engine/calibration.hpp"

#include <gtest/gtest.h>

#include "qv/testing/temp_folder.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

namespace qv::voice_engine {
namespace calibration_test {
namespace {

using voice_core::DeviceSpec;
// Pins down the calibration rules: how runs become medians, which device wins, what the
// fingerprint depends on, and the exact form of the stored file. The stored-file test writes a
// valid result, then overwrites that same file with altered texts to separate what the reader
// accepts from what it rejects. The helpers usable, failed, machine and sample supply the inputs.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Only the device and rtf vary, so the choice in BestDevice can rest on nothing else.
DeviceScore usable(DeviceSpec device, float rtf) { return DeviceScore{device, rtf, 100, 500, std::nullopt}; }
DeviceScore failed(DeviceSpec device) { return DeviceScore{device, std::nullopt, std::nullopt, std::nullopt, "x"}; }

TEST(CalibrationTest, MedianOfFiniteValues) {
  struct Case {
    std::vector<float> values;
    std::optional<float> want;
  };
  // Non-finite values are dropped before the median is taken: {1, NaN, 3} leaves 1 and 3, giving
  // 2. An even count averages the middle pair, so {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. With
  // nothing finite there is no median.
  for (const Case& c : {Case{{}, std::nullopt}, Case{{kNan, kInf, -kInf}, std::nullopt}, Case{{3, 1, 2}, 2.0F},
                        Case{{1, kNan, 3}, 2.0F}, Case{{4, 1, 3, 2}, 2.5F}, Case{{7}, 7.0F}}) {
    EXPECT_EQ(median_finite(c.values), c.want);
  }
}

TEST(CalibrationTest, ScoreFromRuns) {
  const std::vector<float> rtfs = {0.3F, kNan, 0.5F};
  const std::vector<float> first = {120.0F, 123.7F, 200.0F};
  const DeviceScore score = score_from_runs(DeviceSpec::cpu(), 812, rtfs, first);
  // The NaN run is ignored, leaving (0.3 + 0.5) / 2.
  EXPECT_EQ(score.rtf, 0.4F);
  // The median 123.7 is cut to whole milliseconds, not rounded.
  EXPECT_EQ(score.first_chunk_ms, 123U);
  EXPECT_EQ(score.load_ms, 812U);
  EXPECT_FALSE(score.error);
  const std::vector<float> none = {kNan};
  EXPECT_EQ(score_from_runs(DeviceSpec::cpu(), 1, none, none).first_chunk_ms, std::nullopt);
}

TEST(CalibrationTest, BestDevice) {
  struct Case {
    std::string what;
    std::vector<DeviceScore> scores;
    std::optional<DeviceSpec> want;
  };
  const std::vector<Case> cases = {
      {"CPU only", {usable(DeviceSpec::cpu(), 0.5F)}, DeviceSpec::cpu()},
      {"GPU not fast enough", {usable(DeviceSpec::cpu(), 0.5F), usable(DeviceSpec::metal(), 0.45F)}, DeviceSpec::cpu()},
      {"GPU fast enough", {usable(DeviceSpec::cpu(), 0.5F), usable(DeviceSpec::metal(), 0.42F)}, DeviceSpec::metal()},
      {"exactly 85 %", {usable(DeviceSpec::cpu(), 1.0F), usable(DeviceSpec::cuda(0), 0.85F)}, DeviceSpec::cuda(0)},
      {"GPU with an error", {usable(DeviceSpec::cpu(), 0.5F), failed(DeviceSpec::vulkan(1))}, DeviceSpec::cpu()},
      {"all failed", {failed(DeviceSpec::cpu()), failed(DeviceSpec::metal())}, std::nullopt},
      {"GPU only", {failed(DeviceSpec::cpu()), usable(DeviceSpec::vulkan(2), 3.0F)}, DeviceSpec::vulkan(2)},
      {"fastest GPU, earliest of equals",
       {usable(DeviceSpec::cuda(1), 0.3F), usable(DeviceSpec::vulkan(0), 0.2F), usable(DeviceSpec::cuda(0), 0.2F),
        usable(DeviceSpec::cpu(), 1.0F)},
       DeviceSpec::vulkan(0)},
      {"only the first CPU score counts",
       {usable(DeviceSpec::cpu(), 1.0F), usable(DeviceSpec::cpu(), 0.1F), usable(DeviceSpec::metal(), 0.8F)},
       DeviceSpec::metal()},
      {"Auto is never chosen", {usable(DeviceSpec::automatic(), 0.01F)}, std::nullopt},
      {"rtf 0 and NaN are unusable", {usable(DeviceSpec::cpu(), 0.0F), usable(DeviceSpec::metal(), kNan)}, std::nullopt},
  };
  // The case name is printed on failure, as the loop alone would not tell which one broke.
  for (const Case& c : cases) EXPECT_EQ(pick_best_device(c.scores), c.want) << c.what;
}

// Built afresh on each call, so a test can change one figure and compare it with an untouched
// machine.
voice_core::HardwareInfo machine() {
  voice_core::HardwareInfo info;
  info.os = voice_core::OsKind::Linux;
  info.arch = voice_core::ArchKind::X86_64;
  info.cpu.brand = "CPU";
  info.ram_total_mb = 16000;
  info.ram_available_mb = 9000;
  info.gpus.push_back(voice_core::GpuInfo{"G", voice_core::GpuVendor::Amd, voice_core::GpuKind::Discrete, 8000, 7000,
                                          false, {voice_core::GpuApiVulkan{0}}});
  return info;
}

// Free memory changes from moment to moment, so it must not invalidate a stored calibration. Total
// memory, the model hash and the engine version must.
TEST(CalibrationTest, FingerprintIgnoresVolatileFigures) {
  const std::string base = calibration_fingerprint(machine(), "abc", "1.0");
  EXPECT_EQ(base.size(), 64U);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  voice_core::HardwareInfo later = machine();
  later.ram_available_mb = 1;
  later.gpus[0].vram_free_mb.reset();
  EXPECT_EQ(calibration_fingerprint(later, "abc", "1.0"), base);
  voice_core::HardwareInfo bigger = machine();
  bigger.ram_total_mb = 32000;
  EXPECT_NE(calibration_fingerprint(bigger, "abc", "1.0"), base);
  EXPECT_NE(calibration_fingerprint(machine(), "abd", "1.0"), base);
  EXPECT_NE(calibration_fingerprint(machine(), "abc", "1.1"), base);
  // The zero bytes keep the two texts apart.
  EXPECT_NE(calibration_fingerprint(machine(), "ab", "c1.0"), base);
}

// Covers the forms the file has to express: a device with and without an index, a NaN figure,
// absent figures and an error text. The fingerprint is 64 characters, the length of a real one.
Calibration sample() {
  return Calibration{1,
                     std::string(64, 'f'),
                     voice_core::Lang::Fr,
                     {DeviceScore{DeviceSpec::cpu(), 0.1F, 123, 456, std::nullopt},
                      DeviceScore{DeviceSpec::cuda(0), kNan, std::nullopt, 9, std::nullopt},
                      DeviceScore{DeviceSpec::vulkan(2), std::nullopt, std::nullopt, std::nullopt,
                                  "no se pudo iniciar el motor de voz: x"}},
                     DeviceSpec::cpu()};
}

TEST(CalibrationTest, FileIsByteExact) {
  // Also fixes the key order, the two-space indent and the missing final newline. 0.1F appears as
  // 0.1, the shortest text for that float, and the NaN rtf appears as null.
  EXPECT_EQ(calibration_file_text(sample()), R"({
  "version": 1,
  "fingerprint": "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
  "lang": "fr",
  "scores": [
    {
      "device": "cpu",
      "rtf": 0.1,
      "first_chunk_ms": 123,
      "load_ms": 456,
      "error": null
    },
    {
      "device": {
        "cuda": 0
      },
      "rtf": null,
      "first_chunk_ms": null,
      "load_ms": 9,
      "error": null
    },
    {
      "device": {
        "vulkan": 2
      },
      "rtf": null,
      "first_chunk_ms": null,
      "load_ms": null,
      "error": "no se pudo iniciar el motor de voz: x"
    }
  ],
  "best": "cpu"
})");
  // An empty list stays on one line, and an absent best is written as null instead of being left
  // out.
  Calibration empty = sample();
  empty.scores.clear();
  empty.best.reset();
  EXPECT_NE(calibration_file_text(empty).find(R"("scores": [],)"), std::string::npos);
  EXPECT_TRUE(calibration_file_text(empty).ends_with(R"("best": null
})"));
}

TEST(CalibrationTest, StoredFileIsReusedOnlyWhenCurrent) {
  qv::testing::TempFolder dir("qv-voice-calibration-");
  // Neither folder exists yet, so the write has to create both.
  const std::filesystem::path cache = dir / "cache" / "deep";
  Calibration stored = sample();
  // Replaces the NaN, which is written as null and never equals itself; the comparison after
  // reading back would fail with it.
  stored.scores[1].rtf = 0.7F;
  ASSERT_TRUE(write_calibration(cache, stored));
  const std::string fingerprint(64, 'f');
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), stored);
  EXPECT_EQ(read_stored_calibration(cache, std::string(64, 'e')), std::nullopt);

  const auto rewrite = [&](const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before the next read.
    std::ofstream(calibration_path(cache, fingerprint), std::ios::binary | std::ios::trunc) << text;
  };
  std::string text = calibration_file_text(stored);
  std::string version_two = text;
  // 12 is the length of the text being replaced, so only the version digit changes.
  version_two.replace(version_two.find("\"version\": 1"), 12, "\"version\": 2");
  rewrite(version_two);
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), std::nullopt);

  Calibration other = stored;
  other.fingerprint = std::string(64, 'a');
  rewrite(calibration_file_text(other));  // a file whose content names another fingerprint
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), std::nullopt);

  // The repeated "version" key is what gets this refused: the missing "best" is no obstacle, as
  // the shuffled text further down is accepted without it.
  rewrite(R"({"version":1,"version":1,"fingerprint":")" + fingerprint + R"(","lang":"fr","scores":[]})");
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), std::nullopt);
  // The fields may also come as an array, by position: version, fingerprint, lang, scores, best.
  rewrite(R"([1,")" + fingerprint + R"(","fr",[],null])");
  const auto array_form = read_stored_calibration(cache, fingerprint);
  ASSERT_TRUE(array_form);
  EXPECT_TRUE(array_form->scores.empty());
  // Key order is free, an unknown key is ignored, and a score needs only its device.
  rewrite(R"({"x":0,"lang":"es","scores":[{"device":"metal"}],"fingerprint":")" + fingerprint + R"(","version":1})");
  const auto shuffled = read_stored_calibration(cache, fingerprint);
  ASSERT_TRUE(shuffled);
  EXPECT_EQ(shuffled->scores.at(0).device, DeviceSpec::metal());
  // Valid JSON followed by other text is refused as a whole.
  rewrite(R"({"version":1,"fingerprint":")" + fingerprint + R"(","lang":"es","scores":[]} x)");
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), std::nullopt);
  rewrite(R"({"version":1,"fingerprint":")" + fingerprint + R"(","lang":"es","scores":[{"rtf":1}]})");
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), std::nullopt);  // a score without its device

  // Writing replaces the file in place.
  ASSERT_TRUE(write_calibration(cache, stored));
  // The last rewrite left a rejected file there, so reading the result back proves that it was
  // replaced.
  EXPECT_EQ(read_stored_calibration(cache, fingerprint), stored);
}

TEST(CalibrationTest, WriteFailuresAreIoErrors) {
  qv::testing::TempFolder dir("qv-voice-calibration-");
  std::ofstream(dir / "file") << "x";
  // "file" is a regular file, so no folder can be created beneath it, whatever rights the test
  // runs with.
  const auto failed = write_calibration(dir / "file" / "cache", sample());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), voice_core::Code::Io);
}

// The sentence is the text being timed, so changing it changes what new scores measure.
TEST(CalibrationTest, SentencePerLanguage) {
  EXPECT_EQ(calibration_text(voice_core::Lang::Es), "Gracias por seguirme, ahora leo tu mensaje en voz alta.");
  EXPECT_EQ(calibration_text(voice_core::Lang::Nl), "Bedankt voor het volgen, nu lees ik je bericht hardop voor.");
}

}  // namespace
}  // namespace calibration_test
}  // namespace qv::voice_engine
