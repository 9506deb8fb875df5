// voice/commands/simulation.hpp - `voice_simulate_chat`, `voice_simulate_status`, `voice_simulate_stop`.
//
// Made-up chat in one language goes through the running runtime's reader like live chat, at a
// rate capped at 20 events per second; starting one stops the previous one. The status answer
// has `lang` null and `rate` 0; both answers tell whether the reader is enabled, so the UI can
// warn that nothing will be heard. No UI event of its own.
//
// Lives on: the command's task; the work on the blocking pool; the sender on "voice-sim".
// Errors: platform::CommandError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/shape.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

struct SimulateArgs {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::optional<std::uint64_t> count;
  std::optional<double> rate;
};
constexpr auto json_shape(std::type_identity<SimulateArgs>) {
  return json::record<SimulateArgs>("SimulateArgs", json::field("lang", &SimulateArgs::lang),
                                    json::field("count", &SimulateArgs::count),
                                    json::field("rate", &SimulateArgs::rate));
}

// The blocking work of each command.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> simulate_chat_job(
    voice_runtime::VoiceRuntime& runtime, const SimulateArgs& args);
[[nodiscard]] json::OrderedValue simulate_status_job(const voice_runtime::VoiceRuntime& runtime);

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_simulate_chat(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, SimulateArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_simulate_status(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service);
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_simulate_stop(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service);

}  // namespace qv::app::voice
