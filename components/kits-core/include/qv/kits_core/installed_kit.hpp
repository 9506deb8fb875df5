// qv/kits_core/installed_kit.hpp - the record of an installed kit, and its stored row form.
//
// An installation is remembered as one record per game: where the files went, the version, and
// the ledger of every file the installer owns with its SHA-256, so an uninstall deletes only files
// that are still exactly as installed. The store keeps it as nine text columns; `to_row` and
// `read_installed_kit` convert. Reading back is strict because the ledger decides what gets
// deleted, and the slug and entry make the kit's local address: the slug must be a slug, the
// target one of the three texts, and the entry and every ledger path must obey the kit path rules
// (checks.hpp) again; a record that fails is RecordInvalid naming the column.
//
// Lives on: any thread (plain values, pure functions).
// Errors: qv::kits_core::KitError (RecordInvalid).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/kits_core/checks.hpp"
#include "qv/kits_core/error.hpp"

namespace qv::kits_core {

// One file the installation wrote and owns.
struct LedgerFile {
  std::string path;  // relative to the root, "/"-separated
  std::string sha256;
  std::uint64_t size = 0;

  friend bool operator==(const LedgerFile&, const LedgerFile&) = default;
};

struct InstalledKit {
  std::string game_id;
  std::string slug;
  std::string version;
  KitTarget target = KitTarget::Web;
  std::filesystem::path root;
  std::optional<std::string> entry;  // web kits: the entry file, relative to the root
  std::vector<LedgerFile> files;     // the ledger, in installation order
  // Files that were already there and were left in place; never in the ledger.
  std::vector<std::string> conflicts;
  std::string installed_at;  // UTC "%Y-%m-%dT%H:%M:%S%.3fZ"

  friend bool operator==(const InstalledKit&, const InstalledKit&) = default;
};

// The stored form, columns 0 to 8 in this order.
struct InstalledKitRow {
  std::string game_id;
  std::string slug;
  std::string version;
  std::string target;  // "gtav", "fivem" or "web"
  std::string root;
  std::optional<std::string> entry;
  std::string files_json;      // compact array of {"path","sha256","size"}
  std::string conflicts_json;  // compact array of paths
  std::string installed_at;

  friend bool operator==(const InstalledKitRow&, const InstalledKitRow&) = default;
};

inline constexpr int kSlugColumn = 1;
inline constexpr int kTargetColumn = 3;
inline constexpr int kEntryColumn = 5;
inline constexpr int kFilesColumn = 6;
inline constexpr int kConflictsColumn = 7;

[[nodiscard]] InstalledKitRow to_row(const InstalledKit& kit);

// The ledger's elements may be objects (further keys ignored; a missing or repeated key fails) or
// arrays of the three values. Failures: RecordInvalid on column 1 (not a slug), 3 (a target other
// than the three), 5 (an entry that breaks a path rule), 6 (the ledger does not parse, or a path
// breaks a path rule) or 7 (the conflicts do not parse).
[[nodiscard]] std::expected<InstalledKit, KitError> read_installed_kit(const InstalledKitRow& row);

}  // namespace qv::kits_core
