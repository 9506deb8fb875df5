// qv/log/private_folder.hpp - creating the logs folder so that only the user can read it.
//
// Lives on: any thread (stateless).
// Errors: qv::log::Error (Code::CreateFolder) with the operating system's text.
#pragma once

#include <expected>
#include <filesystem>

#include "qv/log/error.hpp"

namespace qv::log::detail {

// Creates the folder and every missing parent with permissions 0700; folders that already exist
// keep theirs. An existing non-folder on the way fails.
[[nodiscard]] std::expected<void, Error> create_private_folder(const std::filesystem::path& folder);

}  // namespace qv::log::detail
