// qv/kits_core/uninstall.hpp - removing the files of a kit's ledger that are still as installed.
//
// Every ledger path is checked against the kit path rules before anything is touched (a record
// may have been altered where it was stored). Then, in ledger order: a path with nothing there is
// skipped; a file whose digest differs, or anything that is not a regular file (links included), is
// kept; a file with the ledger's digest is deleted and the folders it leaves empty are pruned,
// never the root. With `remove_root` the root itself is removed afterwards when it is empty.
//
// Lives on: any thread (blocking file work; run on the blocking pool under the game's busy mark).
// Errors: qv::kits_core::KitError (InvalidPath before any change; FolderNotWritable or
// InstallFailed at the first file that cannot be read or deleted, files removed before it stay
// removed).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "qv/kits_core/error.hpp"
#include "qv/kits_core/file_system.hpp"
#include "qv/kits_core/installed_kit.hpp"

namespace qv::kits_core {

struct UninstallOutcome {
  std::vector<std::string> removed;  // ledger paths deleted, in ledger order
  std::vector<std::string> kept;     // ledger paths left because they changed, in ledger order

  friend bool operator==(const UninstallOutcome&, const UninstallOutcome&) = default;
};

[[nodiscard]] std::expected<UninstallOutcome, KitError> uninstall_ledger(const InstalledKit& kit, bool remove_root,
                                                                         FileSystem& fs);

}  // namespace qv::kits_core
