// kits/commands/kits_commands.hpp - the seven kit commands over the kit service.
//
//   kits_install {gameId, folder?}  the new kit's InstalledKitDto
//   kits_list                       array of InstalledKitDto in slug order
//   kits_open_game {gameId}         null, once the web kit's local page is opened
//   kits_open_folder {gameId}       null, once the kit's folder (or its parent) is opened
//   kits_pick_folder {target}       null when cancelled, else {path, gta}
//   kits_gta_detect                 array of GtaInstall
//   kits_uninstall {gameId}         {removed, kept}
//
// Lives on: the command's task.
// Errors: qv::app::platform::CommandError.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "kits/services/kit_service.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::kits {

struct InstallArgs {
  std::string game_id;
  std::optional<std::string> folder;
};
struct GameArgs {
  std::string game_id;
};
struct PickFolderArgs {
  std::string target;
};

constexpr auto json_shape(std::type_identity<InstallArgs>) {
  return json::record<InstallArgs>("InstallArgs", json::field("gameId", &InstallArgs::game_id),
                                   json::field("folder", &InstallArgs::folder));
}
constexpr auto json_shape(std::type_identity<GameArgs>) {
  return json::record<GameArgs>("GameArgs", json::field("gameId", &GameArgs::game_id));
}
constexpr auto json_shape(std::type_identity<PickFolderArgs>) {
  return json::record<PickFolderArgs>("PickFolderArgs", json::field("target", &PickFolderArgs::target));
}

using KitsAnswer = boost::asio::awaitable<std::expected<json::OrderedValue, platform::CommandError>>;

[[nodiscard]] KitsAnswer kits_install(InstallArgs args, KitService& kits);
[[nodiscard]] KitsAnswer kits_list(KitService& kits);
[[nodiscard]] KitsAnswer kits_open_game(GameArgs args, KitService& kits);
[[nodiscard]] KitsAnswer kits_open_folder(GameArgs args, KitService& kits);
[[nodiscard]] KitsAnswer kits_pick_folder(PickFolderArgs args, KitService& kits);
[[nodiscard]] KitsAnswer kits_gta_detect(KitService& kits);
[[nodiscard]] KitsAnswer kits_uninstall(GameArgs args, KitService& kits);

}  // namespace qv::app::kits
