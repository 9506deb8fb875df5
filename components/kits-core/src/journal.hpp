// qv/kits_core/journal.hpp - the undo log of an installation's commit.
//
// Every change the commit makes outside the staging folder's own files is one entry: a folder it
// created, a file it moved away, a staged file it put in place. Rolling back undoes them from the
// last to the first; an undo that fails is logged ("kits.install.rollback_failed") and the rollback
// goes on.
//
// Lives on: the installing thread (owned by one commit).
// Errors: std::error_code from move_into_place.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "qv/kits_core/file_system.hpp"

namespace qv::kits_core::detail {

class Journal {
 public:
  enum class Kind { CreatedDir, Moved, Installed };

  struct Entry {
    Kind kind;
    std::filesystem::path from;  // Moved: where the file was
    std::filesystem::path path;  // the folder created, where a file was moved to, or put in place
  };

  // Moves `from` to dest_root joined with `relative`, creating the missing folders on the way from
  // the outermost down. A folder on the way that is a link or a file fails (nothing is followed);
  // the rename never replaces an entry. Records the folders and the move (as Installed when
  // `installing`, else as Moved).
  [[nodiscard]] std::expected<void, std::error_code> move_into_place(FileSystem& fs, const std::filesystem::path& from,
                                                                     const std::filesystem::path& dest_root,
                                                                     std::string_view relative, bool installing);

  void roll_back(FileSystem& fs);

  [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace qv::kits_core::detail
