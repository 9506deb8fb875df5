// voice/commands/credits.hpp - `voice_credits`: the licences and attributions of the voice material.
//
// The catalogue part comes from the running runtime's catalogue; without a runtime (none started
// yet, or its start failed) from the catalogue stored in the voice folder, else the built-in one,
// so the notices can be shown while voice cannot start. The command never fails on its own.
//
// Lives on: the command's task; the catalogue read on the blocking pool.
// Errors: platform::CommandError (a lost job only).
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_credits(async::Runtime& runtime,
                                                                                      std::shared_ptr<VoiceService> service);

}  // namespace qv::app::voice
