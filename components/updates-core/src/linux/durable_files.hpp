// updates_core/src/linux/durable_files.hpp - the file-system steps of the self-update that must
// reach the disk: synced files and folders, fresh names beside a target, and errno texts.
//
// Lives on: any thread (blocking calls).
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "qv/updates_core/self_update_error.hpp"

namespace qv::updates_core::detail {

// Io with "<what> <path>: <errno text>".
[[nodiscard]] SelfUpdateError io_failure(std::string_view what, const std::filesystem::path& path, int error_number);

// fsync of a file or folder opened read-only.
[[nodiscard]] std::expected<void, SelfUpdateError> sync_path(const std::filesystem::path& path);

// A name not yet taken in `folder`: `stem` followed by random letters and digits.
[[nodiscard]] std::filesystem::path fresh_name(const std::filesystem::path& folder, std::string_view stem);

// Whether this process can create (and then removes) a file in `folder`.
[[nodiscard]] std::expected<void, SelfUpdateError> probe_writable(const std::filesystem::path& folder);

}  // namespace qv::updates_core::detail
