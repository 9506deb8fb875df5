// voice/commands/status.hpp - `voice_status`: the running runtime's whole picture.
//
// The answer is the runtime's status report with its keys in declared order (the hardware first,
// the speech-recognition library's version last), built on the blocking pool; the command emits
// nothing and changes nothing. Without a runtime it fails with the runtime's start error, or
// "VOICE_ENGINE_INIT" before the first start.
//
// Lives on: the command's task; the snapshot on the blocking pool.
// Errors: platform::CommandError.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_status(async::Runtime& runtime,
                                                                                     std::shared_ptr<VoiceService> service);

}  // namespace qv::app::voice
