// voice/commands/status.cpp - the status snapshot as the command's answer.
#include "voice/commands/status.hpp"

#include "qv/voice_runtime/runtime/status.hpp"
#include "voice/event_payloads.hpp"

namespace qv::app::voice {

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_status(async::Runtime& runtime,
                                                                       std::shared_ptr<VoiceService> service) {
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto job = [](RuntimeHandle& running) -> std::expected<json::OrderedValue, voice_core::VoiceError> {
    return status_report_json(voice_runtime::status_snapshot(*running));
  };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::voice
