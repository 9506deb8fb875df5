// qv/voice_runtime/benchmark.cpp - "benchmark.json" in and out.
#include "qv/voice_runtime/benchmark.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_runtime/json_file.hpp"

namespace qv::voice_runtime {

// Converts benchmark results to indented JSON and back. Both directions use the same Benchmark
// type, and malformed text comes back as a ReadError.
std::string write_benchmark(const Benchmark& benchmark) { return pretty_json(json::write(benchmark)); }

std::expected<Benchmark, json::ReadError> read_benchmark(std::string_view text) {
  return json::read_text<Benchmark>(text);
}

}  // namespace qv::voice_runtime
