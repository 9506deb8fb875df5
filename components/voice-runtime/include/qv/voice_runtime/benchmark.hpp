// qv/voice_runtime/benchmark.hpp - the record of one voice benchmark, as "benchmark.json" holds it.
//
// Every key is written, in the record's order, pretty-printed like the other voice data files; the
// device's {"cuda": n} and {"vulkan": n} forms come out as nested objects. Reading needs every key
// (unknown ones are ignored, a repeated one fails), a verdict outside "fast", "ok" and "slow"
// fails naming the three, and a bare "cuda" or "vulkan" device fails.
// Lives on: any thread (plain values, pure functions).
// Errors: qv::json::ReadError (reading).
#pragma once

#include "qv/json/error.hpp"
#include "qv/json/shape.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv::voice_runtime {

// How fast synthesis ran against real time.
enum class Verdict : std::uint8_t { Fast = 0, Ok = 1, Slow = 2 };

constexpr auto json_shape(std::type_identity<Verdict>) {
  return json::enumeration<Verdict>({{"fast", Verdict::Fast}, {"ok", Verdict::Ok}, {"slow", Verdict::Slow}});
}

struct Benchmark {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string voice_id;
  voice_core::Quality quality = voice_core::Quality::Fast;
  voice_core::DeviceSpec device;
  bool gpu = false;  // the engine ran on a graphics device
  std::string device_name;
  std::uint64_t load_ms = 0;
  std::uint64_t first_chunk_ms = 0;   // to the first audio of the test phrase
  std::uint64_t phrase_ms = 0;        // to synthesize the test phrase
  std::uint64_t phrase_audio_ms = 0;  // length of the test phrase's audio
  float rtf = 0.0F;                   // real-time factor
  std::uint32_t phrases = 0;
  float speed = 1.0F;
  Verdict verdict = Verdict::Fast;
  std::int64_t measured_at_ms = 0;  // Unix milliseconds
  friend bool operator==(const Benchmark&, const Benchmark&) = default;
};

constexpr auto json_shape(std::type_identity<Benchmark>) {
  using json::field;
  using B = Benchmark;
  return json::record<B>("Benchmark", field("lang", &B::lang), field("voice_id", &B::voice_id),
                         field("quality", &B::quality), field("device", &B::device), field("gpu", &B::gpu),
                         field("device_name", &B::device_name), field("load_ms", &B::load_ms),
                         field("first_chunk_ms", &B::first_chunk_ms), field("phrase_ms", &B::phrase_ms),
                         field("phrase_audio_ms", &B::phrase_audio_ms), field("rtf", &B::rtf),
                         field("phrases", &B::phrases), field("speed", &B::speed), field("verdict", &B::verdict),
                         field("measured_at_ms", &B::measured_at_ms));
}

// The text of "benchmark.json".
[[nodiscard]] std::string write_benchmark(const Benchmark& benchmark);

[[nodiscard]] std::expected<Benchmark, json::ReadError> read_benchmark(std::string_view text);

}  // namespace qv::voice_runtime
