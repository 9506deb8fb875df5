// kits/models/kit_json.cpp - the kit records in their UI form.
#include "kits/models/kit_json.hpp"

namespace qv::app::kits {

// Converts kit records into the JSON objects and phase names the UI reads. Each function builds a
// new value from its argument and keeps no state, and keys appear in the order they are assigned,
// so moving a line changes the output. The picked-folder form reuses the form of a detected
// install, which keeps the two alike.
std::string_view phase_text(kits_core::KitPhase phase) noexcept {
  switch (phase) {
    case kits_core::KitPhase::Downloading: return "downloading";
    case kits_core::KitPhase::Verifying: return "verifying";
    case kits_core::KitPhase::Installing: return "installing";
  }
  // Reached only by a value outside the listed phases. With no default label in the switch,
  // compilers can warn when a new phase is not handled.
  return "installing";
}

json::OrderedValue installed_kit_dto(const kits_core::InstalledKit& kit) {
  json::OrderedValue out = json::OrderedValue::object();
  out["game_id"] = kit.game_id;
  out["slug"] = kit.slug;
  out["version"] = kit.version;
  out["target"] = std::string(kits_core::target_text(kit.target));
  out["root"] = kit.root.string();
  // The key is present even without an entry, with null as its value.
  out["entry"] = kit.entry ? json::OrderedValue(*kit.entry) : json::OrderedValue();
  out["conflicts"] = kit.conflicts;
  out["installed_at"] = kit.installed_at;
  return out;
}

json::OrderedValue uninstall_outcome_json(const kits_core::UninstallOutcome& outcome) {
  json::OrderedValue out = json::OrderedValue::object();
  out["removed"] = outcome.removed;
  out["kept"] = outcome.kept;
  return out;
}

json::OrderedValue gta_install_json(const kits_core::GtaInstall& install) {
  json::OrderedValue out = json::OrderedValue::object();
  out["path"] = install.path.string();
  out["store"] = std::string(kits_core::gta_store_text(install.store));
  out["edition"] = std::string(kits_core::gta_edition_text(install.edition));
  out["writable"] = install.writable;
  out["scripthookv"] = install.scripthookv;
  out["shvdn3"] = install.shvdn3;
  return out;
}

json::OrderedValue picked_folder_json(const PickedFolder& picked) {
  json::OrderedValue out = json::OrderedValue::object();
  out["path"] = picked.path.string();
  // Null tells the UI that no GTA install belongs to the folder.
  out["gta"] = picked.gta ? gta_install_json(*picked.gta) : json::OrderedValue();
  return out;
}

}  // namespace qv::app::kits
