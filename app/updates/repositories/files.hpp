// updates/repositories/files.hpp - the update files of a version in the updates folder.
//
// "Quorvane_<version>_x64-setup.exe" is the verified installer, the same name with ".part" the
// download in progress. Paths exist only for versions that are strict triples, so no release text
// can name a file outside the folder.
//
// Lives on: any thread; blocking file operations (call them on the blocking pool).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qv/updates_core/version.hpp"

namespace qv::app::updates {

[[nodiscard]] std::optional<std::filesystem::path> installer_path(const std::filesystem::path& folder,
                                                                  std::string_view version);
[[nodiscard]] std::optional<std::filesystem::path> partial_path(const std::filesystem::path& folder,
                                                                std::string_view version);
// True when the installer exists and is a regular file.
[[nodiscard]] bool installer_present(const std::filesystem::path& folder, std::string_view version);
// The partial file's size; 0 when it is missing or unreadable.
[[nodiscard]] std::uint64_t partial_length(const std::filesystem::path& folder, std::string_view version);
// Renames the partial file over the installer; the installer's path or the system's text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> promote_partial(const std::filesystem::path& folder,
                                                                                std::string_view version);
// The whole file, or a text saying why it could not be read.
[[nodiscard]] std::expected<std::string, std::string> read_update_file(const std::filesystem::path& path);
// Deletes both files of the version; a missing file is fine, any other failure is logged
// "update.file_remove_failed" {version, error} and the other file is still tried.
void remove_update_files(const std::filesystem::path& folder, std::string_view version);
// Deletes the update files of versions not newer than `running`; logs "update.files_cleaned"
// {removed} when it removed any. A folder that cannot be listed is left alone.
void clean_installers(const std::filesystem::path& folder, const updates_core::Version& running);

}  // namespace qv::app::updates
