// qv/kits_core/uninstall.cpp - deleting a kit's unchanged files by its ledger.
#include "qv/kits_core/uninstall.hpp"

#include "qv/kits_core/file_ops.hpp"

namespace qv::kits_core {

// Deletes the files of a kit that still match the hash in its ledger, and reports changed ones as
// kept. All ledger paths are checked before the first deletion, so one bad path leaves the disk
// untouched. A failure midway returns an error with earlier files already gone; a second run
// passes over them as absent.
std::expected<UninstallOutcome, KitError> uninstall_ledger(const InstalledKit& kit, bool remove_root, FileSystem& fs) {
  std::vector<std::string> paths;
  paths.reserve(kit.files.size());
  for (const LedgerFile& file : kit.files) paths.push_back(file.path);
  if (auto checked = check_kit_paths(paths); !checked) return std::unexpected(std::move(checked.error()));

  UninstallOutcome outcome;
  for (const LedgerFile& file : kit.files) {
    // Two layers: the outer one holds an I/O error, the inner one is empty when the file is
    // absent. Absent files go into neither list.
    const auto state = kit_file_state(fs, kit.root, file.path);
    if (!state) return std::unexpected(io_error(state.error()));
    if (!*state) continue;
    if (**state != file.sha256) {
      outcome.kept.push_back(file.path);
      continue;
    }
    const std::filesystem::path full = join_relative(kit.root, file.path);
    if (auto removed = fs.remove_file(full); !removed) return std::unexpected(io_error(removed.error()));
    prune_empty_parents(fs, kit.root, full);
    outcome.removed.push_back(file.path);
  }
  // The result is dropped on purpose of the return value: a root that cannot be removed, for
  // instance because it holds kept files, does not turn the uninstall into a failure.
  if (remove_root) static_cast<void>(fs.remove_empty_directory(kit.root));
  return outcome;
}

}  // namespace qv::kits_core
