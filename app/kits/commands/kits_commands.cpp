// kits/commands/kits_commands.cpp - the kit commands' answers in their JSON form.
#include "kits/commands/kits_commands.hpp"

namespace qv::app::kits {

// Turns each kit command into one call on the kit service and its result into JSON for the UI. The
// functions share one path: start the service call, await it, pass an error on unchanged,
// otherwise convert the value with the helpers from kit_json. The arguments are taken by value and
// so live in the coroutine, but the service is a reference and must outlive the await.
KitsAnswer kits_install(InstallArgs args, KitService& kits) {
  auto pending = kits.install(std::move(args.game_id), std::move(args.folder));
  auto kit = co_await std::move(pending);
  if (!kit) co_return std::unexpected(std::move(kit.error()));
  co_return installed_kit_dto(*kit);
}

KitsAnswer kits_list(KitService& kits) {
  auto pending = kits.list();
  auto listed = co_await std::move(pending);
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  // Starts as an array, so having no kits gives [] and not null.
  json::OrderedValue out = json::OrderedValue::array();
  for (const kits_core::InstalledKit& kit : *listed) out.push_back(installed_kit_dto(kit));
  co_return out;
}

KitsAnswer kits_open_game(GameArgs args, KitService& kits) {
  auto pending = kits.open_game(std::move(args.game_id));
  auto opened = co_await std::move(pending);
  if (!opened) co_return std::unexpected(std::move(opened.error()));
  // Success carries no data; a default-built value is JSON null.
  co_return json::OrderedValue();
}

KitsAnswer kits_open_folder(GameArgs args, KitService& kits) {
  auto pending = kits.open_folder(std::move(args.game_id));
  auto opened = co_await std::move(pending);
  if (!opened) co_return std::unexpected(std::move(opened.error()));
  co_return json::OrderedValue();
}

KitsAnswer kits_pick_folder(PickFolderArgs args, KitService& kits) {
  auto pending = kits.pick_folder(std::move(args.target));
  auto picked = co_await std::move(pending);
  if (!picked) co_return std::unexpected(std::move(picked.error()));
  // Two layers are checked: the outer one holds an error, the inner one is empty when the user
  // cancelled, which is an answer of null and not a failure.
  if (!*picked) co_return json::OrderedValue();
  co_return picked_folder_json(**picked);
}

KitsAnswer kits_gta_detect(KitService& kits) {
  auto pending = kits.gta_detect();
  auto found = co_await std::move(pending);
  if (!found) co_return std::unexpected(std::move(found.error()));
  // Finding no installation is a success with an empty array.
  json::OrderedValue out = json::OrderedValue::array();
  for (const kits_core::GtaInstall& install : *found) out.push_back(gta_install_json(install));
  co_return out;
}

KitsAnswer kits_uninstall(GameArgs args, KitService& kits) {
  auto pending = kits.uninstall(std::move(args.game_id));
  auto outcome = co_await std::move(pending);
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  co_return uninstall_outcome_json(*outcome);
}

}  // namespace qv::app::kits
