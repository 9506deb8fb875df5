// qv/log/private_folder.hpp - folders only the user may enter: the logs, the data, the store's.
//
// One rule for every folder the agent keeps its files in: missing folders are made with mode 0700
// by mkdir(2) itself, so none ever exists with wider permissions, even for a moment, whatever the
// process's mask. The folder asked for is also made 0700 when it already exists and belongs to
// this user (a folder left 0755 by an older build or a copy); its parents that already exist keep
// their modes, since they are the user's own (the home folder, ~/.local/share).
//
// Lives on: any thread (stateless).
// Errors: the folder and the operating system's text; callers wrap it in their own error.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace qv::log {

// Creates `folder` and every missing parent with permissions 0700 and makes an existing `folder`
// of this user 0700. An existing non-folder on the way fails ("<path>: Not a directory").
[[nodiscard]] std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

}  // namespace qv::log
