// kits/models/kit_json.hpp - what the kit commands and events send to the UI.
//
// `InstalledKitDto` is a kit without its ledger: game_id, slug, version, target, root, entry
// (null when absent), conflicts, installed_at, in this order. `UninstallOutcome` is {removed,
// kept}; `GtaInstall` {path, store, edition, writable, scripthookv, shvdn3}; a picked folder
// {path, gta} with gta null for a FiveM folder. `KitProgress` is the payload of "kits://progress".
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/kits_core/flow.hpp"
#include "qv/kits_core/gta.hpp"
#include "qv/kits_core/installed_kit.hpp"
#include "qv/kits_core/uninstall.hpp"

namespace qv::app::kits {

inline constexpr std::string_view kProgressEvent = "kits://progress";

struct KitProgress {
  std::string game_id;
  std::string phase;  // "downloading", "verifying", "installing"
  std::uint64_t received = 0;
  std::uint64_t total = 0;
};

constexpr auto json_shape(std::type_identity<KitProgress>) {
  return json::record<KitProgress>("KitProgress", json::field("game_id", &KitProgress::game_id),
                                   json::field("phase", &KitProgress::phase),
                                   json::field("received", &KitProgress::received),
                                   json::field("total", &KitProgress::total));
}

[[nodiscard]] std::string_view phase_text(kits_core::KitPhase phase) noexcept;

[[nodiscard]] json::OrderedValue installed_kit_dto(const kits_core::InstalledKit& kit);
[[nodiscard]] json::OrderedValue uninstall_outcome_json(const kits_core::UninstallOutcome& outcome);
[[nodiscard]] json::OrderedValue gta_install_json(const kits_core::GtaInstall& install);

struct PickedFolder {
  std::filesystem::path path;
  std::optional<kits_core::GtaInstall> gta;  // gtav folders only
};

[[nodiscard]] json::OrderedValue picked_folder_json(const PickedFolder& picked);

}  // namespace qv::app::kits
