// qv/kits_core/gta.hpp - checks on a folder that may hold GTA V.
//
// `inspect_gta_folder` tells whether a folder is a GTA V installation ("GTA5_Enhanced.exe" makes it
// the enhanced edition, else "GTA5.exe" the legacy one), whether the agent may write into it, and
// whether the script hooks GTA V kits need are present. File tests follow links and match names the
// way the folder's file system does; they never look at contents or versions.
//
// Lives on: any thread (blocking file work; run on the blocking pool).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "qv/kits_core/file_system.hpp"

namespace qv::kits_core {

// JSON and text form "steam", "epic", "rockstar", "manual". Only ever appended.
enum class GtaStore : std::uint8_t { Steam, Epic, Rockstar, Manual };
// JSON and text form "enhanced", "legacy".
enum class GtaEdition : std::uint8_t { Enhanced, Legacy };

[[nodiscard]] std::string_view gta_store_text(GtaStore store) noexcept;
[[nodiscard]] std::string_view gta_edition_text(GtaEdition edition) noexcept;

struct GtaInstall {
  std::filesystem::path path;
  GtaStore store = GtaStore::Manual;  // as the caller passed it
  GtaEdition edition = GtaEdition::Legacy;
  bool writable = false;     // can_write_folder
  bool scripthookv = false;  // "ScriptHookV.dll" is a regular file
  bool shvdn3 = false;       // "ScriptHookVDotNet3.dll" is a regular file

  friend bool operator==(const GtaInstall&, const GtaInstall&) = default;
};

inline constexpr std::string_view kWriteTestPrefix = ".quorvane-write-test-";

// None when the folder holds neither game executable as a regular file.
[[nodiscard]] std::optional<GtaInstall> inspect_gta_folder(FileSystem& fs, const std::filesystem::path& folder,
                                                           GtaStore store);

// True when a file ".quorvane-write-test-<uuid v7>" can be created in the folder and removed again.
// Errors count as false (a file created but not removed stays).
[[nodiscard]] bool can_write_folder(FileSystem& fs, const std::filesystem::path& folder);

}  // namespace qv::kits_core
