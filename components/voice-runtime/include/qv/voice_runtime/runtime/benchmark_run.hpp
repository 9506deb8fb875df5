// qv/voice_runtime/runtime/benchmark_run.hpp - measuring the reader's voice on this machine.
//
// `run_benchmark` synthesises the language's three benchmark sentences with the voice, quality,
// speed and mastering the reader would use, on an engine of the runtime's pool, and gives way to
// the reader: it does not start while the reader has pending or in-flight items and stops
// (Cancelled) as soon as it gets some, or when `cancel_benchmark` is called. One benchmark runs
// per runtime at a time; a second one is refused at once. A completed result is kept in
// "cache/benchmark.json" of the voice data folder (written beside it and renamed over it); a
// result that cannot be saved is still returned, logged "voice.runtime.benchmark_unsaved".
//
// Lives on: the caller's thread (a blocking worker), which it blocks for the whole measurement.
// Errors: qv::voice_core::VoiceError (InvalidInput "ya hay una medición en curso", Cancelled,
// Synthesis "el medidor no produjo audio", the pool's and the renderer's errors; Io reading).
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_runtime/benchmark.hpp"

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

class VoiceRuntime;

[[nodiscard]] const std::array<std::string_view, 3>& bench_phrases(voice_core::Lang lang);
// "fast" below 0.5, "ok" below 1.0, else "slow" (also for a factor that is not finite).
[[nodiscard]] Verdict benchmark_verdict(float rtf);
// The first GPU of the probe that offers the device's interface (with its index), else the
// processor's brand.
[[nodiscard]] std::string benchmark_device_name(const voice_core::DeviceSpec& device,
                                                const voice_core::HardwareInfo& hardware);
[[nodiscard]] std::filesystem::path benchmark_path(const VoiceRuntime& runtime);

// `lang` none: the reader's language in force.
[[nodiscard]] std::expected<Benchmark, voice_core::VoiceError> run_benchmark(const VoiceRuntime& runtime,
                                                                            std::optional<voice_core::Lang> lang);
// Asks the running benchmark to stop; the flag stays until the next benchmark starts.
void cancel_benchmark(const VoiceRuntime& runtime);
// None when no benchmark was saved; Io when the file cannot be read or is no benchmark.
[[nodiscard]] std::expected<std::optional<Benchmark>, voice_core::VoiceError> read_last_benchmark(
    const std::filesystem::path& path);

}  // namespace qv::voice_runtime
