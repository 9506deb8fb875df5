// qv/updates_core/install_package.hpp - installing an agent package as a new version.
//
// The package is a zip of a version folder ("bin/quorvane-agent", ...). Every entry is checked
// before anything is written: a relative path of non-empty components without "." or "..", a
// regular file or a folder (no links, devices, pipes or sockets), neither encrypted nor compressed
// by a method this reader lacks, no name twice, no file standing where another entry needs a
// folder, at most kMaxPackageEntries entries, each file at most kMaxEntryBytes and all together at
// most kMaxInstalledBytes; "bin/quorvane-agent" must be there, executable. Then the entries are
// unpacked into a staging folder beside the versions (files 0755 when their entry had an
// executable bit, else 0644; folders 0755), each file and folder is synced, the staging folder is
// renamed to "versions/<version>" and `current` is made to name it (installation.hpp).
//
// On any failure nothing visible changes: the staging folder is removed and `current` still names
// the version it named.
//
// Lives on: any thread; blocks on the file system (call it on a blocking pool).
// Errors: qv::updates_core::SelfUpdateError: Package for a refused package or version, Io for the
// file system.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "qv/updates_core/installation.hpp"
#include "qv/updates_core/self_update_error.hpp"

namespace qv::updates_core {

inline constexpr std::uint64_t kMaxPackageEntries = 20000;
inline constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{1} << 30;      // 1 GiB
inline constexpr std::uint64_t kMaxInstalledBytes = std::uint64_t{2} << 30;  // 2 GiB

// Installs the zip `package` as `version` (a strict x.y.z, neither the running one nor the current
// one) and makes it current. Answers the new version's program.
[[nodiscard]] std::expected<std::filesystem::path, SelfUpdateError> install_package(const Installation& at,
                                                                                  std::string_view package,
                                                                                  std::string_view version);

}  // namespace qv::updates_core
