// voice/commands/simulation.cpp - the chat simulation's commands and their answer.
#include "voice/commands/simulation.hpp"

#include <cmath>
#include <utility>

#include "qv/voice_runtime/runtime/simulation.hpp"
#include "qv/voice_runtime/runtime/status.hpp"

namespace qv::app::voice {
namespace {

using Answer = std::expected<json::OrderedValue, voice_core::VoiceError>;

// Both the start and the status answer are built here, which keeps their keys and order the same.
// Callers pass what they do not know as a null language or a zero rate.
json::OrderedValue status_json(bool running, std::optional<voice_core::Lang> lang, std::uint64_t total,
                               std::uint64_t sent, double rate, const voice_runtime::VoiceRuntime& runtime) {
  json::OrderedValue out = json::OrderedValue::object();
  out["running"] = running;
  out["lang"] = lang ? json::OrderedValue(voice_core::lang_code(*lang)) : json::OrderedValue(nullptr);
  out["total"] = total;
  out["sent"] = sent;
  // JSON has no notation for NaN or infinity, so a rate that is not finite is answered as null.
  out["rate"] = std::isfinite(rate) ? json::OrderedValue(rate) : json::OrderedValue(nullptr);
  // Read when the answer is built, so it reflects the reader at that moment and not at the start
  // of the simulation.
  out["reader_enabled"] = voice_runtime::reader_status(*runtime.reader_shared()).enabled;
  return out;
}

}  // namespace

Answer simulate_chat_job(voice_runtime::VoiceRuntime& runtime, const SimulateArgs& args) {
  // The defaults of 30 messages and rate 1.0 stand in for absent arguments alone. An explicit
  // count of 0 is passed on as 0, and judging it is left to `start_simulation`.
  auto started = voice_runtime::start_simulation(runtime, args.lang, args.count.value_or(30), args.rate.value_or(1.0));
  if (!started) return std::unexpected(started.error());
  // Total and rate come from what the start returned, not from the arguments, so a limit applied
  // there shows in the answer. The sent count is a literal 0 because the answer describes the
  // moment of starting.
  return status_json(true, args.lang, started->total, 0, started->rate, runtime);
}

json::OrderedValue simulate_status_job(const voice_runtime::VoiceRuntime& runtime) {
  // Taken once, so that running, total and sent come from the same reading. Asking separately for
  // each could mix two moments of a simulation that is advancing.
  const voice_runtime::SimulationProgress progress = voice_runtime::simulation_progress(runtime);
  return status_json(progress.running, std::nullopt, progress.total, progress.sent, 0.0, runtime);
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_simulate_chat(async::Runtime& runtime,
                                                                              std::shared_ptr<VoiceService> service,
                                                                              SimulateArgs args) {
  // The arguments move into the job, which then owns what it reads on the pool thread. The job
  // takes the running runtime as its parameter, so the missing-runtime failure is handled by
  // `with_runtime_blocking` and not here.
  auto job = [args = std::move(args)](RuntimeHandle& running) { return simulate_chat_job(*running, args); };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_simulate_status(async::Runtime& runtime,
                                                                                std::shared_ptr<VoiceService> service) {
  // The explicit return type wraps the plain JSON value into the expected type, as the status
  // itself cannot fail.
  auto job = [](RuntimeHandle& running) -> Answer { return simulate_status_job(*running); };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_simulate_stop(async::Runtime& runtime,
                                                                              std::shared_ptr<VoiceService> service) {
  // The result of stopping becomes the answer as it is, with no error branch of its own.
  auto job = [](RuntimeHandle& running) -> Answer { return json::OrderedValue(voice_runtime::stop_simulation(*running)); };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::voice
