// qv/kits_core/install.hpp - writing a verified kit package into its install root.
//
// Kits land in folders the user also uses, so installing is careful:
//   1. the root is created; leftover staging folders (".quorvane-staging-*") of an interrupted run are
//      deleted without following links; a new staging folder ".quorvane-staging-<uuid v7>" is made;
//   2. every manifest file is extracted into staging/files, hashed while written, synced, and
//      checked against its declared size and digest (ArchiveInvalid otherwise);
//   3. the disk state of every path of the new manifest and of the previous ledger is read (file
//      states as file_ops.hpp reads them), and each new file gets its action:
//        install   nothing is there;
//        same      the file there has the new digest;
//        replace   the file there differs and is the previous ledger's version (the kit's own);
//        conflict  anything else (the user's file, or the kit's file changed since): left alone;
//      previous files the new version no longer has are removed when unchanged;
//   4. the commit moves files by renames that never overwrite, journalling every folder created
//      and file moved; any failure undoes the journal from its end, so the previous installation
//      is left exactly as it was;
//   5. on success the folders emptied by removals are pruned; the staging folder (with every
//      backup) is deleted in every case once it exists.
// Paths are matched against the previous ledger and the disk by the root's own naming rule: exactly
// on a file system that tells case apart, in ASCII lower case on one that does not (found by probing
// the staging folder's name in upper case).
//
// Lives on: any thread (blocking file work; the caller runs it on the blocking pool and holds the
// game's busy mark, so two installs into one root never overlap).
// Errors: qv::kits_core::KitError (ArchiveInvalid, FolderNotWritable, InstallFailed).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "qv/kits_core/error.hpp"
#include "qv/kits_core/file_system.hpp"
#include "qv/kits_core/installed_kit.hpp"
#include "qv/kits_core/package.hpp"

namespace qv::kits_core {

inline constexpr std::string_view kStagingPrefix = ".quorvane-staging-";

enum class PlanAction : std::uint8_t { Install, Replace, Same, Conflict };

// `previous`: the same game's installation in this root with the same target, or null; only its
// ledger is read. The result's ledger holds every manifest file whose action is not conflict (with
// the manifest's values, in manifest order), `conflicts` the others' paths.
[[nodiscard]] std::expected<InstalledKit, KitError> install_kit(const KitPackage& package,
                                                                const std::filesystem::path& root,
                                                                const InstalledKit* previous,
                                                                std::string_view installed_at, FileSystem& fs);

}  // namespace qv::kits_core
