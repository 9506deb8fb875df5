// voice/commands/benchmark.cpp - the benchmark commands over the runtime's benchmark.
#include "voice/commands/benchmark.hpp"

#include <utility>

#include "qv/voice_runtime/runtime/benchmark_run.hpp"

namespace qv::app::voice {
namespace {

using Answer = std::expected<json::OrderedValue, voice_core::VoiceError>;

}  // namespace

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_benchmark(async::Runtime& runtime,
                                                                          std::shared_ptr<VoiceService> service,
                                                                          BenchmarkArgs args) {
  // The return type is spelled out because the branches return different types, an unexpected
  // error and a JSON value, from which a lambda cannot deduce a single one. Only the language is
  // captured; the runtime comes in as the share that the blocking job holds.
  auto job = [lang = args.lang](RuntimeHandle& running) -> Answer {
    auto measured = voice_runtime::run_benchmark(*running, lang);
    if (!measured) return std::unexpected(measured.error());
    return json::write(*measured);
  };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// The cancel takes the same road as the run, so without a runtime it fails with the
// missing-runtime error. Its null says that the request was made, not that a benchmark was running
// or has stopped.
boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_benchmark_cancel(async::Runtime& runtime,
                                                                                 std::shared_ptr<VoiceService> service) {
  auto job = [](RuntimeHandle& running) -> Answer {
    voice_runtime::cancel_benchmark(*running);
    return json::OrderedValue(nullptr);
  };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_benchmark_last(async::Runtime& runtime,
                                                                               std::shared_ptr<VoiceService> service) {
  auto job = [](RuntimeHandle& running) -> Answer {
    // The path is derived from the running runtime, so even reading a saved result needs one.
    auto last = voice_runtime::read_last_benchmark(voice_runtime::benchmark_path(*running));
    if (!last) return std::unexpected(last.error());
    // The result has two layers: the outer one tells whether the read worked, the inner one
    // whether a result exists. Nothing saved is a successful null; a failed read has already
    // returned as an error above.
    if (!*last) return json::OrderedValue(nullptr);
    return json::write(**last);
  };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::voice
