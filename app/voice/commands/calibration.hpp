// voice/commands/calibration.hpp - `voice_calibrate`: the engine measured on each compute device.
//
// The language is the argument, else the reader's language of the stored settings (read before
// the runtime is asked for); the quality is the runtime's configured one. The measuring and its
// cache ("cache/calibration-{fingerprint}.json" of the voice folder, reused unless `force`) are
// the speech engine's; the engines it loads are its own, outside the runtime's pool. A language
// the catalogue does not offer in that quality fails "VOICE_INVALID_INPUT" and writes nothing.
//
// Lives on: the command's task; the calibration on the blocking pool.
// Errors: platform::CommandError.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/shape.hpp"
#include "qv/voice_engine/calibration.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

struct CalibrateArgs {
  std::optional<voice_core::Lang> lang;
  std::optional<bool> force;
};
constexpr auto json_shape(std::type_identity<CalibrateArgs>) {
  return json::record<CalibrateArgs>("CalibrateArgs", json::field("lang", &CalibrateArgs::lang),
                                     json::field("force", &CalibrateArgs::force));
}

[[nodiscard]] std::expected<voice_engine::Calibration, voice_core::VoiceError> calibration_job(
    const voice_runtime::VoiceRuntime& runtime, voice_core::Lang lang, bool force);

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_calibrate(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, CalibrateArgs args);

}  // namespace qv::app::voice
