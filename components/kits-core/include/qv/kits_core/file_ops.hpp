// qv/kits_core/file_ops.hpp - the file routines installation and uninstallation share.
//
// A kit file's state on disk is read without following symbolic links: a link, a folder or any
// other non-regular entry at the path, or a link among its folders below the root, counts as "not a
// regular file" (the empty text, which never equals a digest), so the installer leaves it alone as
// a conflict and the uninstaller keeps it.
//
// Lives on: any thread (blocking file work; run on the blocking pool).
// Errors: std::error_code from the file system.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "qv/kits_core/file_system.hpp"

namespace qv::kits_core {

// None when nothing is at `path`; the empty text when it is not a regular file (a link included);
// else the lower-case hex SHA-256 of its content, read in 64 KiB blocks.
[[nodiscard]] std::expected<std::optional<std::string>, std::error_code> hash_file_if_present(
    FileSystem& fs, const std::filesystem::path& path);

// hash_file_if_present of root joined with the "/"-separated `relative` path, walking its folders
// from the root: a missing folder gives none, a link gives the empty text, a file where a folder
// should be is an error (ENOTDIR).
[[nodiscard]] std::expected<std::optional<std::string>, std::error_code> kit_file_state(
    FileSystem& fs, const std::filesystem::path& root, std::string_view relative);

// root joined with each "/"-separated component of `relative`.
[[nodiscard]] std::filesystem::path join_relative(const std::filesystem::path& root, std::string_view relative);

// True when the texts are equal or their components are, one by one ("a/b" and "a//b/" are equal).
[[nodiscard]] bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` lies strictly below `root` (component-wise, no file system access).
[[nodiscard]] bool path_below(const std::filesystem::path& path, const std::filesystem::path& root);

// Removes the folders that the removal of `file` left empty, from its folder upwards; stops at the
// root (never removed), outside the root, or at the first folder that cannot be removed.
void prune_empty_parents(FileSystem& fs, const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace qv::kits_core
