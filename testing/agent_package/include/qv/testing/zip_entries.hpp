// qv/testing/zip_entries.hpp - zip archives made by libzip from a list of entries, as tests need
// them: regular files, folders, and the entries a package must never hold (links, devices,
// absolute or ".." names), each with the Unix mode its external attributes record.
//
//   const std::string zip = qv::testing::zip_entries({{"bin/quorvane-agent", "#!/bin/sh\n", S_IFREG | 0755},
//                                                     {"share/", "", S_IFDIR | 0755},
//                                                     {"bin/link", "/etc/passwd", S_IFLNK | 0777}});
//
// Lives on: the calling thread. Errors: std::runtime_error when libzip fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::testing {

struct ZipEntry {
  std::string name;     // as stored: a folder ends with "/"
  std::string content;  // a link's target for S_IFLNK
  std::uint32_t mode;   // st_mode bits: type and permissions
};

// The archive's bytes. `fast` deflates at level 1 (large programs), otherwise at libzip's default.
[[nodiscard]] std::string zip_entries(const std::vector<ZipEntry>& entries, bool fast = false);

// Every folder and regular file below `folder`, names relative to it, with their modes (links
// inside are stored as links).
[[nodiscard]] std::string zip_folder(const std::filesystem::path& folder, bool fast = false);

}  // namespace qv::testing
