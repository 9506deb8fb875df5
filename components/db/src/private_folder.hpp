// qv/db/private_folder.hpp - creating data folders that only the user can enter.
//
// Lives on: any thread (stateless).
// Errors: qv::db::Error (Code::Io with the folder and the operating system's text).
#pragma once

#include <expected>
#include <filesystem>

#include "qv/db/error.hpp"

namespace qv::db::detail {

// Creates `folder` and every missing parent with permissions 0700; folders that already exist keep
// theirs. An existing non-folder on the way fails.
[[nodiscard]] std::expected<void, Error> create_private_folders(const std::filesystem::path& folder);

}  // namespace qv::db::detail
