// qv/kits_core/gta.cpp - GTA V folder recognition and the write test.
#include "qv/kits_core/gta.hpp"

#include <string>

#include "qv/text/ids.hpp"

namespace qv::kits_core {
namespace {

// Recognises a GTA V folder by its executables and reports its edition, write access and script
// libraries. The file tests follow links, and a lookup error counts as absent. inspect_gta_folder
// runs the write test only after an executable is found, so it leaves other folders untouched.
bool is_regular(FileSystem& fs, const std::filesystem::path& path) {
  const auto type = fs.followed_type(path);
  return type && *type == EntryType::Regular;
}

}  // namespace

std::string_view gta_store_text(GtaStore store) noexcept {
  switch (store) {
    case GtaStore::Steam:
      return "steam";
    case GtaStore::Epic:
      return "epic";
    case GtaStore::Rockstar:
      return "rockstar";
    case GtaStore::Manual:
      return "manual";
  }
  return "manual";
}

std::string_view gta_edition_text(GtaEdition edition) noexcept {
  return edition == GtaEdition::Enhanced ? "enhanced" : "legacy";
}

std::optional<GtaInstall> inspect_gta_folder(FileSystem& fs, const std::filesystem::path& folder, GtaStore store) {
  GtaInstall install;
  // Tested first, so a folder holding both executables is reported as Enhanced.
  if (is_regular(fs, folder / "GTA5_Enhanced.exe")) {
    install.edition = GtaEdition::Enhanced;
  } else if (is_regular(fs, folder / "GTA5.exe")) {
    install.edition = GtaEdition::Legacy;
  } else {
    return std::nullopt;
  }
  install.path = folder;
  install.store = store;
  install.writable = can_write_folder(fs, folder);
  install.scripthookv = is_regular(fs, folder / "ScriptHookV.dll");
  install.shvdn3 = is_regular(fs, folder / "ScriptHookVDotNet3.dll");
  return install;
}

bool can_write_folder(FileSystem& fs, const std::filesystem::path& folder) {
  // A fresh UUID keeps the probe from hitting an existing file or another probe.
  const std::filesystem::path probe =
      folder / (std::string(kWriteTestPrefix) + qv::text::UuidGenerator().v7().to_string());
  if (!fs.create_file(probe)) return false;
  // A folder that allows creating but not deleting counts as not writable.
  return fs.remove_file(probe).has_value();
}

}  // namespace qv::kits_core
