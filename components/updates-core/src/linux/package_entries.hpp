// updates_core/src/linux/package_entries.hpp - an agent package opened with libzip, and the check
// of every entry before anything is written (the rules are in install_package.hpp).
//
// Lives on: one owner at a time (the archive is not shared).
// Errors: qv::updates_core::SelfUpdateError (Package).
#pragma once

#include <zip.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv/updates_core/self_update_error.hpp"

namespace qv::updates_core::detail {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct PackageEntry {
  zip_uint64_t index = 0;
  std::string path;  // relative, "/"-separated, without the trailing "/" of a folder
  bool folder = false;
  bool executable = false;
  std::uint64_t size = 0;
};

// The archive over `bytes`, which must outlive it. Package when the bytes are no zip.
[[nodiscard]] std::expected<Archive, SelfUpdateError> open_package(std::string_view bytes);

// Every entry of the archive, in archive order, once all of them passed.
[[nodiscard]] std::expected<std::vector<PackageEntry>, SelfUpdateError> checked_entries(zip_t* archive);

}  // namespace qv::updates_core::detail
