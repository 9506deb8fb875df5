// diagnostics/linux/new_file.hpp - writing a file that never replaces another, and never shows half-written.
//
// The bytes go to a new "<final>.part" file (created exclusively, permissions 0600), are flushed
// to the disk, and the part file is then moved to its final name only if nothing stands there
// (renameat2 with RENAME_NOREPLACE; on file systems without it, a hard link then unlinking the
// part; on file systems without hard links, a rename after checking that the name is free). A
// failure removes the part file; the final name holds either nothing or the whole file.
//
// Lives on: the blocking pool (file system calls).
// Errors: the system's error text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::app::diagnostics {

enum class NewFileOutcome {
  Written,    // the file stands under its final name
  NameTaken,  // the final name or its part file already exists; nothing was changed
};

[[nodiscard]] std::expected<NewFileOutcome, std::string> write_new_file(const std::filesystem::path& final_path,
                                                                        std::string_view bytes);

// The part file's name for a final path: "<final>.part".
[[nodiscard]] std::filesystem::path part_path_for(const std::filesystem::path& final_path);

}  // namespace qv::app::diagnostics
