// qv/voice_engine/run_calibration.cpp - loading and timing the engine on each device.
#include "qv/voice_engine/run_calibration.hpp"

#include "qv/log/log.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"
#include "qv/voice_native_sys/qvtts.h"

#include <chrono>
#include <memory>

namespace qv::voice_engine {
namespace {

using voice_core::DeviceSpec;
using Clock = std::chrono::steady_clock;

// Times the engine on each candidate device and picks the best one. run_calibration returns a
// stored result with the same fingerprint unless forced; otherwise measure loads an engine per
// device, runs a fixed sentence through it and turns the figures into a DeviceScore. Scores keep
// the order of devices_to_measure, and the whole result is written to disk before it is returned.
constexpr log::Target kLog{"voice_engine::calibrate"};
constexpr int kRuns = 4;  // the first only warms the engine up
// A fixed seed gives the runs on every device the same request.
constexpr std::uint64_t kSeed = 7;

DeviceScore failed(const DeviceSpec& device, const voice_core::VoiceError& error) {
  return DeviceScore{device, std::nullopt, std::nullopt, std::nullopt, error.display()};
}

// A failure at any step becomes a score with an error text, so one broken device does not end the
// calibration. The engine and voice are locals, released before the next device is loaded.
DeviceScore measure(const CalibrationSpec& job, const DeviceSpec& device) {
  const auto started = Clock::now();
  QvttsLoadRequest request;
  request.model_path = job.model_path;
  request.voices_path = job.voices_path;
  request.device = device;
  request.flash_attn = true;
  request.lang = job.lang;
  const auto engine = QvttsEngine::load(request);
  if (!engine) return failed(device, engine.error());
  const auto load_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  const auto voice = (*engine)->voice_named(voice_core::default_voice(job.lang, false).name);
  if (!voice) return failed(device, voice.error());

  voice_core::SynthOptions options;
  options.seed = kSeed;
  // Discards the audio; it must return true, since false would cancel the run.
  const ChunkSink drop = [](std::span<const float>) { return true; };
  std::vector<float> rtfs;
  std::vector<float> first_chunks;
  for (int run = 0; run < kRuns; ++run) {
    const auto stats = (*engine)->synthesize(calibration_text(job.lang), *voice, options, drop);
    if (!stats) return failed(device, stats.error());
    // With four runs, three are left for the medians.
    if (run == 0) continue;
    rtfs.push_back(stats->rtf);
    first_chunks.push_back(static_cast<float>(stats->first_chunk_ms));
  }
  return score_from_runs(device, load_ms, rtfs, first_chunks);
}

// An explicit list is used as given. Otherwise the CPU comes first, followed by the GPUs that have
// a device spec.
std::vector<DeviceSpec> devices_to_measure(const CalibrationSpec& job) {
  if (!job.devices.empty()) return job.devices;
  std::vector<DeviceSpec> devices = {DeviceSpec::cpu()};
  for (const ComputeDevice& d : list_compute_devices()) {
    if ((d.kind == ComputeKind::Gpu || d.kind == ComputeKind::IntegratedGpu) && d.device_spec) devices.push_back(*d.device_spec);
  }
  return devices;
}

}  // namespace

std::string device_debug_name(const DeviceSpec& device) {
  switch (device.kind) {
    case DeviceSpec::Kind::Auto:
      return "Auto";
    case DeviceSpec::Kind::Cpu:
      return "Cpu";
    case DeviceSpec::Kind::Metal:
      return "Metal";
    case DeviceSpec::Kind::Cuda:
      return "Cuda(" + std::to_string(device.index) + ")";
    case DeviceSpec::Kind::Vulkan:
      return "Vulkan(" + std::to_string(device.index) + ")";
  }
  // Reached only by a value outside the enumerators.
  return "Auto";
}

// Devices that fail do not make this fail: best is then empty or another device. Failing to write
// the file does, even though the measurements are complete.
std::expected<Calibration, voice_core::VoiceError> run_calibration(const CalibrationSpec& job,
                                                                   const voice_core::HardwareInfo& hardware,
                                                                   const std::filesystem::path& dir, bool force) {
  const char* version = qvt_version();
  // The engine version is part of the key, so results from another version are not reused.
  const std::string fingerprint =
      calibration_fingerprint(hardware, job.model_sha256, version == nullptr ? "" : version);
  if (!force) {
    if (auto stored = read_stored_calibration(dir, fingerprint)) return *stored;
  }
  Calibration calibration;
  calibration.fingerprint = fingerprint;
  calibration.lang = job.lang;
  for (const DeviceSpec& device : devices_to_measure(job)) calibration.scores.push_back(measure(job, device));
  calibration.best = pick_best_device(calibration.scores);
  if (auto written = write_calibration(dir, calibration); !written) return std::unexpected(written.error());
  kLog.info("voice.engine.calibrated",
            {{"best", calibration.best ? "Some(" + device_debug_name(*calibration.best) + ")" : std::string("None")}});
  return calibration;
}

}  // namespace qv::voice_engine
