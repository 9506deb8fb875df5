// voice/commands/benchmark.hpp - `voice_benchmark`, `voice_benchmark_cancel`, `voice_benchmark_last`.
//
// The benchmark runs in the running runtime (one at a time, giving way to the reader); the
// cancel only raises the runtime's flag and answers null; the last result is "benchmark.json" of
// the voice folder's cache, null when none was saved.
//
// Lives on: the command's task; the work on the blocking pool.
// Errors: platform::CommandError.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/shape.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

struct BenchmarkArgs {
  std::optional<voice_core::Lang> lang;
};
constexpr auto json_shape(std::type_identity<BenchmarkArgs>) {
  return json::record<BenchmarkArgs>("BenchmarkArgs", json::field("lang", &BenchmarkArgs::lang));
}

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_benchmark(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, BenchmarkArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_benchmark_cancel(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service);
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_benchmark_last(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service);

}  // namespace qv::app::voice
