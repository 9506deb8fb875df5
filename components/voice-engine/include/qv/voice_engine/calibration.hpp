// qv/voice_engine/calibration.hpp - calibration results, the device choice and the calibration file.
//
// A calibration measures the engine on each compute device (load time, then the median real-time
// factor and time to the first chunk over three runs after a warm-up) and recommends a device:
// the fastest GPU when it needs at most 85 % of the CPU's time, else the CPU. The result is kept
// in "calibration-<fingerprint>.json", where the fingerprint hashes the hardware snapshot (its
// free-memory figures left out), the model's expected digest and the engine version, so a later
// request on the same machine, model and engine is answered from the file. The file is written
// with a two-space indent, no trailing newline, absent values as null and `rtf` in its shortest
// float32 form; it is read strictly (a repeated key refused, the array form accepted).
// Measuring itself needs the engine wrapper and is not here.
// Lives on: any thread (no state; the file is the only state).
// Errors: qv::voice_core::VoiceError (Io) from `write_calibration`.
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_core/lang.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv::voice_engine {

inline constexpr std::uint32_t kCalibrationVersion = 1;

struct DeviceScore {
  voice_core::DeviceSpec device;
  std::optional<float> rtf;                    // median real-time factor; smaller is faster
  std::optional<std::uint64_t> first_chunk_ms;  // median, truncated
  std::optional<std::uint64_t> load_ms;
  std::optional<std::string> error;  // display text of the first error on this device

  friend bool operator==(const DeviceScore&, const DeviceScore&) = default;
};

constexpr auto json_shape(std::type_identity<DeviceScore>) {
  using json::field;
  using S = DeviceScore;
  return json::record<S>("DeviceScore", field("device", &S::device), field("rtf", &S::rtf),
                         field("first_chunk_ms", &S::first_chunk_ms), field("load_ms", &S::load_ms),
                         field("error", &S::error));
}

struct Calibration {
  std::uint32_t version = kCalibrationVersion;
  std::string fingerprint;
  voice_core::Lang lang = voice_core::Lang::Es;
  std::vector<DeviceScore> scores;
  std::optional<voice_core::DeviceSpec> best;

  friend bool operator==(const Calibration&, const Calibration&) = default;
};

constexpr auto json_shape(std::type_identity<Calibration>) {
  using json::field;
  using C = Calibration;
  return json::record<C>("Calibration", field("version", &C::version), field("fingerprint", &C::fingerprint),
                         field("lang", &C::lang), field("scores", &C::scores), field("best", &C::best));
}

// The sentence synthesised on every device.
[[nodiscard]] std::string_view calibration_text(voice_core::Lang lang);

// The finite values' median (mean of the two middle ones for an even count); none without any.
[[nodiscard]] std::optional<float> median_finite(std::span<const float> values);

// A device's score from its load time and the kept runs' figures.
[[nodiscard]] DeviceScore score_from_runs(const voice_core::DeviceSpec& device, std::uint64_t load_ms,
                                          std::span<const float> rtfs, std::span<const float> first_chunk_ms);

// Usable scores have no error and an rtf above 0. The fastest GPU (Metal, CUDA or Vulkan; the
// earliest of equals) wins when its rtf is at most 0.85 x the first usable CPU score's; Auto never.
[[nodiscard]] std::optional<voice_core::DeviceSpec> pick_best_device(std::span<const DeviceScore> scores);

// SHA-256 (lower-case hex) of the snapshot's compact JSON with ram_available_mb 0 and no GPU's
// vram_free_mb, a zero byte, the model digest, a zero byte and the engine version.
[[nodiscard]] std::string calibration_fingerprint(const voice_core::HardwareInfo& hardware,
                                                  std::string_view model_sha256, std::string_view engine_version);

[[nodiscard]] std::filesystem::path calibration_path(const std::filesystem::path& dir, std::string_view fingerprint);

// The file's text: two-space indent, ": " after keys, no trailing newline.
[[nodiscard]] std::string calibration_file_text(const Calibration& calibration);

// The stored result for this fingerprint, when the file reads, holds version 1 and the same fingerprint.
[[nodiscard]] std::optional<Calibration> read_stored_calibration(const std::filesystem::path& dir,
                                                                 std::string_view fingerprint);

// Creates the folder with its parents and writes the file in place.
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_calibration(const std::filesystem::path& dir,
                                                                            const Calibration& calibration);

}  // namespace qv::voice_engine
