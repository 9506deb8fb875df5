// qv/voice_engine/run_calibration_test.cpp - measuring the real engine on a synthetic model, the
// stored result and when it is measured again.
#include "qv/voice_engine/run_calibration.hpp"

#include <gtest/gtest.h>

#include "file_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/speech_model.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_native_sys/qvtts.h"

namespace qv::voice_engine {
namespace run_calibration_test {
namespace {

namespace t = qv::testing;
using voice_core::Code;
using voice_core::DeviceSpec;
using voice_core::Lang;
using voice_core::VoiceError;

// A "micro" model whose voices file holds English's default voice; its end of speech fires early
// so that each synthesis is a few frames per chunk.
class RunCalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::ModelOptions model = t::micro_model();
    model.eos_bias = 20.0F;
    ASSERT_TRUE(t::write_model(spec_.model_path, model));
    t::VoicesOptions vo;
    vo.dim = model.dim;
    vo.n_layers = model.n_layers;
    vo.voices = {{voice_core::default_voice(Lang::En, false).name, 4}};
    ASSERT_TRUE(t::write_voices(spec_.voices_path, vo));
    hardware_.cpu.brand = "Test CPU";
    hardware_.cpu.logical_cores = 4;
    hardware_.ram_total_mb = 8192;
    hardware_.ram_available_mb = 4000;
  }

  std::string fingerprint() const { return calibration_fingerprint(hardware_, spec_.model_sha256, qvt_version()); }
  std::filesystem::path file() const { return calibration_path(dir_, fingerprint()); }

  t::TempFolder folder_{"qv-calibration-"};
  CalibrationSpec spec_{folder_ / "model.gguf", folder_ / "voices.gguf", std::string(64, 'a'), {}, Lang::En};
  voice_core::HardwareInfo hardware_;
  std::filesystem::path dir_ = folder_ / "data" / "cache";
};

TEST_F(RunCalibrationTest, MeasuresTheCpuWritesTheFileAndLogsTheChoice) {
  log::ScopedCapture capture;
  const auto got = run_calibration(spec_, hardware_, dir_, false);
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->version, 1U);
  EXPECT_EQ(got->fingerprint, fingerprint());
  EXPECT_EQ(got->lang, Lang::En);
  ASSERT_EQ(got->scores.size(), 1U);  // this machine lists no GPU
  const DeviceScore& cpu = got->scores[0];
  EXPECT_EQ(cpu.device, DeviceSpec::cpu());
  EXPECT_FALSE(cpu.error) << *cpu.error;
  ASSERT_TRUE(cpu.load_ms && cpu.rtf && cpu.first_chunk_ms);
  EXPECT_GT(*cpu.rtf, 0.0F);
  EXPECT_EQ(got->best, DeviceSpec::cpu());
  EXPECT_EQ(testing::read_file(file()), calibration_file_text(*got));

  EXPECT_EQ(capture.count("voice.engine.qvtts.loaded"), 1U);
  const auto logged = capture.sink().events_with_key("voice.engine.calibrated");
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].target, "voice_engine::calibrate");
  EXPECT_EQ(logged[0].text("best"), "Some(Cpu)");
  // Four syntheses with the seed 7: one warm-up and three measured.
  int summaries = 0;
  for (const auto& e : capture.events()) {
    const std::string line = e.text("message");
    if (line.starts_with("[TTS] ") && line.ends_with(", seed 7")) ++summaries;
  }
  EXPECT_EQ(summaries, 4);
}

TEST_F(RunCalibrationTest, AStoredResultIsReusedUnlessOutdatedOrForced) {
  const auto first = run_calibration(spec_, hardware_, dir_, false);
  ASSERT_TRUE(first);

  // Same fingerprint: answered from the file, nothing loaded (the model is gone), logged or written.
  std::filesystem::rename(spec_.model_path, folder_ / "moved.gguf");
  const std::string stored = testing::read_file(file());
  {
    log::ScopedCapture capture;
    hardware_.ram_available_mb = 17;  // a volatile figure: not part of the fingerprint
    const auto again = run_calibration(spec_, hardware_, dir_, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);
    EXPECT_TRUE(capture.events().empty());
    EXPECT_EQ(testing::read_file(file()), stored);
  }

  // Force measures again and replaces the file (here the model is missing, so the score says so).
  const auto forced = run_calibration(spec_, hardware_, dir_, true);
  ASSERT_TRUE(forced);
  ASSERT_EQ(forced->scores.size(), 1U);
  EXPECT_EQ(forced->scores[0].error,
            VoiceError(Code::ModelMissing, spec_.model_path.string()).display());
  EXPECT_FALSE(forced->scores[0].load_ms);
  EXPECT_EQ(forced->best, std::nullopt);
  EXPECT_EQ(testing::read_file(file()), calibration_file_text(*forced));

  // A stored version 2 is measured again and overwritten with version 1.
  std::filesystem::rename(folder_ / "moved.gguf", spec_.model_path);
  std::string v2 = calibration_file_text(*first);
  v2.replace(v2.find("\"version\": 1"), 12, "\"version\": 2");
  testing::write_file(file(), v2);
  const auto remeasured = run_calibration(spec_, hardware_, dir_, false);
  ASSERT_TRUE(remeasured);
  EXPECT_EQ(remeasured->version, 1U);
  EXPECT_EQ(remeasured->best, DeviceSpec::cpu());
  EXPECT_EQ(testing::read_file(file()), calibration_file_text(*remeasured));

  // Another model digest is another fingerprint and another file; the old one stays.
  spec_.model_sha256 = std::string(64, 'b');
  spec_.devices = {DeviceSpec::metal()};
  const auto other = run_calibration(spec_, hardware_, dir_, false);
  ASSERT_TRUE(other);
  EXPECT_NE(other->fingerprint, remeasured->fingerprint);
  EXPECT_TRUE(std::filesystem::exists(calibration_path(dir_, remeasured->fingerprint)));
}

TEST_F(RunCalibrationTest, EachDeviceCostsOnlyItsOwnScore) {
  spec_.devices = {DeviceSpec::automatic(), DeviceSpec::cuda(1), DeviceSpec::cpu()};
  log::ScopedCapture capture;
  const auto got = run_calibration(spec_, hardware_, dir_, false);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->scores.size(), 3U);
  EXPECT_EQ(got->scores[0].device, DeviceSpec::automatic());
  EXPECT_TRUE(got->scores[0].rtf);  // measured like any other device ...
  EXPECT_EQ(got->scores[1], (DeviceScore{DeviceSpec::cuda(1), std::nullopt, std::nullopt, std::nullopt,
                                         VoiceError(Code::EngineInit,
                                                    "dispositivo no disponible en este binario: cuda:1")
                                             .display()}));
  EXPECT_TRUE(got->scores[2].rtf);
  EXPECT_EQ(got->best, DeviceSpec::cpu());  // ... but never chosen

  // Without the default voice the device is scored by that error, its load time dropped.
  t::VoicesOptions vo;
  vo.voices = {{"someone-else", 4}};
  ASSERT_TRUE(t::write_voices(spec_.voices_path, vo));
  spec_.devices = {DeviceSpec::cpu()};
  const auto voiceless = run_calibration(spec_, hardware_, dir_, true);
  ASSERT_TRUE(voiceless);
  ASSERT_EQ(voiceless->scores.size(), 1U);
  ASSERT_TRUE(voiceless->scores[0].error);
  EXPECT_TRUE(voiceless->scores[0].error->find(voice_core::default_voice(Lang::En, false).name) != std::string::npos)
      << *voiceless->scores[0].error;
  EXPECT_FALSE(voiceless->scores[0].load_ms);
  EXPECT_EQ(voiceless->best, std::nullopt);
  const auto logged = capture.sink().events_with_key("voice.engine.calibrated");
  ASSERT_EQ(logged.size(), 2U);
  EXPECT_EQ(logged[1].text("best"), "None");
}

TEST_F(RunCalibrationTest, AFolderThatCannotBeMadeEndsTheCall) {
  testing::write_file(folder_ / "data", "a file where the folder should be");
  spec_.devices = {DeviceSpec::metal()};
  const auto got = run_calibration(spec_, hardware_, dir_, false);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code(), Code::Io);
}

TEST(DeviceDebugNameTest, NamesEveryKind) {
  EXPECT_EQ(device_debug_name(DeviceSpec::automatic()), "Auto");
  EXPECT_EQ(device_debug_name(DeviceSpec::cpu()), "Cpu");
  EXPECT_EQ(device_debug_name(DeviceSpec::metal()), "Metal");
  EXPECT_EQ(device_debug_name(DeviceSpec::cuda(0)), "Cuda(0)");
  EXPECT_EQ(device_debug_name(DeviceSpec::vulkan(12)), "Vulkan(12)");
}

}  // namespace
}  // namespace run_calibration_test
}  // namespace qv::voice_engine
