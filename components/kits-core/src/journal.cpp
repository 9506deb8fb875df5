// qv/kits_core/journal.cpp - moving files into place with an undo log, and undoing it.
#include "journal.hpp"

#include <ranges>

#include "qv/kits_core/file_ops.hpp"
#include "qv/log/log.hpp"

namespace qv::kits_core::detail {
namespace {

// Puts files into place one by one and remembers each completed change, so that a failed commit
// can be taken back. The entry list is the shared state: moves append to it after a step has
// succeeded, and the rollback walks it backwards and empties it. A failed move does not undo its
// own folders; the caller has to start the rollback.
constexpr qv::log::Target kLog{"kits"};

// Empty components are dropped, so "a//b/" gives "a" and "b". The end of the text counts as a
// final slash, which is how the last component is picked up.
std::vector<std::string> split_components(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    if (slash > start) parts.emplace_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::expected<void, std::error_code> Journal::move_into_place(FileSystem& fs, const std::filesystem::path& from,
                                                              const std::filesystem::path& dest_root,
                                                              std::string_view relative, bool installing) {
  const std::vector<std::string> parts = split_components(relative);
  std::filesystem::path folder = dest_root;
  // The last component is the file name and is not created as a folder. `relative` must hold at
  // least one component, because parts.back() is read below.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    folder /= parts[i];
    const auto type = fs.entry_type(folder);
    if (!type) return std::unexpected(type.error());
    // Folders that were already there are not recorded, so a rollback leaves them alone.
    if (*type == EntryType::Directory) continue;
    if (*type == EntryType::Symlink) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    if (*type != EntryType::None) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
    if (auto created = fs.create_directory(folder); !created) return created;
    // Recorded at once, so the folder can still be undone if a later folder or the rename fails.
    entries_.push_back({Kind::CreatedDir, {}, folder});
  }
  const std::filesystem::path dest = folder / parts.back();
  if (auto moved = fs.rename_no_replace(from, dest); !moved) return moved;
  entries_.push_back({installing ? Kind::Installed : Kind::Moved, from, dest});
  return {};
}

void Journal::roll_back(FileSystem& fs) {
  // For the folders a and a/b and then the file a/b/f, the file has to go first, since a folder
  // can be removed only when empty.
  for (const Entry& entry : std::views::reverse(entries_)) {
    std::expected<void, std::error_code> undone;
    switch (entry.kind) {
      case Kind::CreatedDir:
        undone = fs.remove_empty_directory(entry.path);
        break;
      case Kind::Moved:
        undone = fs.rename_no_replace(entry.path, entry.from);
        break;
      case Kind::Installed:
        // An installed file is deleted, not sent back to staging, so the staged copy is gone after
        // a rollback.
        undone = fs.remove_file(entry.path);
        break;
    }
    if (!undone) kLog.error("kits.install.rollback_failed", {{"error", undone.error().message()}});
  }
  // Cleared even if an undo failed, so a second call does not repeat the steps.
  entries_.clear();
}

}  // namespace qv::kits_core::detail
