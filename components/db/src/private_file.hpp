// qv/db/private_file.hpp - the store's file, readable by the user only.
//
// Lives on: any thread (stateless).
// Errors: qv::db::Error (Code::Io with the file and the operating system's text).
#pragma once

#include <expected>
#include <filesystem>

#include "qv/db/error.hpp"

namespace qv::db::detail {

// Creates `file` empty with mode 0600 when it is missing, and makes an existing file of this user
// 0600, so that SQLite, which gives its -wal and -shm files the store's mode, opens no file others
// can read. An existing file of another user is left as it is.
[[nodiscard]] std::expected<void, Error> create_private_file(const std::filesystem::path& file);

}  // namespace qv::db::detail
