// qv/voice_engine/run_calibration.hpp - measuring the engine on each compute device.
//
// Each device costs one engine load and four syntheses of the language's calibration sentence with
// its default voice (the first only warms up); the result goes to the calibration file of the
// machine's fingerprint, and a later call with the same fingerprint is answered from that file
// without loading anything, unless `force` is set. A device that cannot load, find its voice or
// speak costs only its own score (its error's display text).
// Lives on: the caller's thread (a blocking worker); no lock, each engine it loads is its own.
// Errors: qv::voice_core::VoiceError (Io) when the folder or the file cannot be written.
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_engine/calibration.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::voice_engine {

struct CalibrationSpec {
  std::filesystem::path model_path;
  std::filesystem::path voices_path;
  std::string model_sha256;                   // the catalogue's digest; only in the fingerprint
  std::vector<voice_core::DeviceSpec> devices;  // empty: the CPU, then every known GPU listed
  voice_core::Lang lang = voice_core::Lang::Es;
};

[[nodiscard]] std::expected<Calibration, voice_core::VoiceError> run_calibration(
    const CalibrationSpec& job, const voice_core::HardwareInfo& hardware, const std::filesystem::path& dir,
    bool force);

// "Auto", "Cpu", "Metal", "Cuda(n)" or "Vulkan(n)".
[[nodiscard]] std::string device_debug_name(const voice_core::DeviceSpec& device);

}  // namespace qv::voice_engine
