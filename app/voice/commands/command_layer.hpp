// voice/commands/command_layer.hpp - what every voice command shares.
//
// `command_error_from_voice` is the only road from a voice failure to a command answer: the code
// is the failure's VOICE_* code with the key "errors:" + code, logged "voice.ipc_error" (INFO with
// `code` for a cancellation, WARN with `code` and the Spanish `error` otherwise); the microphone's
// no-signal text adds the reason "VOICE_MIC_NO_SIGNAL", a consent refusal its items as fields.
// `with_runtime_blocking` and `with_service_blocking` run one job on the blocking pool with a
// share of the running runtime (or of the service) and answer its value as JSON; a job that
// throws or is lost answers "COMMON_INTERNAL".
//
// Lives on: the command's task; the jobs on the blocking pool.
// Errors: platform::CommandError.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/async/runtime.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

inline constexpr std::string_view kMicNoSignalText = "sin señal del micrófono: permiso apagado o micrófono silenciado";

[[nodiscard]] std::string_view voice_error_code(voice_core::Code code);
[[nodiscard]] platform::CommandError command_error_from_voice(const voice_core::VoiceError& error);
// Absent, empty or blank: none; else the tag's language or InvalidInput "idioma desconocido: {}".
[[nodiscard]] std::expected<std::optional<voice_core::Lang>, voice_core::VoiceError> parse_command_lang(
    const std::optional<std::string>& text);

template <class T>
using CommandResult = std::expected<T, platform::CommandError>;

namespace detail {

// The job's value as the answer's JSON: records in their declared order, free values sorted.
template <class V>
json::OrderedValue answer_value(V value) {
  if constexpr (std::is_same_v<V, json::OrderedValue>) {
    return value;
  } else if constexpr (std::is_same_v<V, json::Value>) {
    return json::to_ordered(value);
  } else {
    return json::write(value);
  }
}

template <class Job, class Arg>
boost::asio::awaitable<CommandResult<json::OrderedValue>> run_voice_job(async::Runtime& runtime, Arg arg, Job job) {
  std::optional<std::expected<json::OrderedValue, voice_core::VoiceError>> outcome;
  try {
    // The awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
    auto pending = runtime.run_blocking([job = std::move(job), arg = std::move(arg)]() mutable
                                            -> std::expected<json::OrderedValue, voice_core::VoiceError> {
      auto value = job(arg);
      if (!value) return std::unexpected(value.error());
      return answer_value(std::move(*value));
    });
    outcome = co_await std::move(pending);
  } catch (...) {
    outcome.reset();
  }
  if (!outcome) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  if (!*outcome) co_return std::unexpected(command_error_from_voice(outcome->error()));
  co_return std::move(**outcome);
}

}  // namespace detail

// `job(RuntimeHandle&)` answers expected<a JSON value or a shaped record, VoiceError>.
template <class Job>
boost::asio::awaitable<CommandResult<json::OrderedValue>> with_runtime_blocking(async::Runtime& runtime,
                                                                         std::shared_ptr<VoiceService> service, Job job) {
  auto running = service->require_runtime();
  if (!running) co_return std::unexpected(command_error_from_voice(running.error()));
  auto pending = detail::run_voice_job(runtime, std::move(*running), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// `job(std::shared_ptr<VoiceService>&)` answers expected<a JSON value or a shaped record, VoiceError>.
template <class Job>
boost::asio::awaitable<CommandResult<json::OrderedValue>> with_service_blocking(async::Runtime& runtime,
                                                                         std::shared_ptr<VoiceService> service, Job job) {
  auto pending = detail::run_voice_job(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::voice
