// controls/commands/controls_commands.hpp - `controls_open` and `controls_save`.
//
// `controls_open` {gameId} answers the game's controls document as the cloud has it now;
// `controls_save` {gameId, values} answers the document the cloud returns after saving the values.
// Both store what they answer (see ControlsService); neither reads the cache.
//
// Lives on: any thread.
// Errors: platform::CommandError.
#pragma once

#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "controls/services/controls_service.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::controls {

struct OpenArgs {
  std::string gameId;  // named as the UI sends it
};
constexpr auto json_shape(std::type_identity<OpenArgs>) {
  return json::record<OpenArgs>("OpenArgs", json::field("gameId", &OpenArgs::gameId));
}

struct SaveArgs {
  std::string gameId;
  json::Value values;
};
constexpr auto json_shape(std::type_identity<SaveArgs>) {
  return json::record<SaveArgs>("SaveArgs", json::field("gameId", &SaveArgs::gameId),
                                json::field("values", &SaveArgs::values));
}

[[nodiscard]] boost::asio::awaitable<CommandResult> controls_open(OpenArgs args, ControlsService& service);
[[nodiscard]] boost::asio::awaitable<CommandResult> controls_save(SaveArgs args, ControlsService& service);

}  // namespace qv::app::controls
