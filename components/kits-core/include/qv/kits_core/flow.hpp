// qv/kits_core/flow.hpp - verifying a downloaded kit package and installing it.
//
// `verify_and_install` is the blocking step of a kit install, after the download:
//   1. report the "installing" phase;
//   2. open the cache file once; its length and SHA-256 must be the release's (ShaMismatch); the
//      signature is checked (SignatureInvalid) and the archive read (package.hpp) from that same
//      open file, so the verified bytes are the installed bytes;
//   3. the manifest must match the game, the release and the catalogue's slug (ManifestMismatch);
//   4. the root must not belong to another game's installation (FolderInvalid; check_root_free);
//   5. install (install.hpp), handing over the game's previous installation when it lives in the
//      same folder with the same target;
//   6. the cache file is removed whatever happened ("kits.cache_cleanup_failed" when that fails).
// A previous installation in another folder is left alone: the caller saves the new record first
// and then removes it with `clean_previous_root`; when the save fails, `discard_unrecorded` takes
// the new installation away again, so the stored record always describes what is on disk.
// Folders are "the same" when their paths are equal component by component or name one existing
// folder (a path spelled in another case on a file system that ignores case, or a link to it).
//
// Lives on: any thread (blocking file work; run on the blocking pool under the game's busy mark).
// Errors: qv::kits_core::KitError.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qv/kits_core/checks.hpp"
#include "qv/kits_core/error.hpp"
#include "qv/kits_core/file_system.hpp"
#include "qv/kits_core/installed_kit.hpp"

namespace qv::kits_core {

enum class KitPhase : std::uint8_t { Downloading, Verifying, Installing };

// Called with the phase and the bytes received of the total (0 and 0 for installing).
using KitProgressFn = std::function<void(KitPhase phase, std::uint64_t received, std::uint64_t total)>;

struct VerifyInstallRequest {
  std::string game_id;         // the game the user asked for
  std::string catalogue_slug;  // the catalogue's slug of that game (its folder and web address)
  std::filesystem::path cache_file;
  // The published release.
  std::string version;
  std::string target;  // its text
  std::uint64_t size_bytes = 0;
  std::string sha256;
  std::string signature;
  std::string public_key;  // the kit signing key built into the program
  std::filesystem::path root;
  std::optional<InstalledKit> previous;      // the game's recorded installation
  std::span<const InstalledKit> recorded;    // every recorded installation (for check_root_free)
  std::string installed_at;
};

[[nodiscard]] std::expected<InstalledKit, KitError> verify_and_install(const VerifyInstallRequest& request,
                                                                       const KitProgressFn& progress, FileSystem& fs);

// After the new installation's record is saved: a previous installation in another folder than
// `new_root` is removed by its ledger, its root too when empty unless it was gtav; logged
// "kits.previous_root_cleaned" {removed, kept} or "kits.previous_root_cleanup_failed" {error}.
// Nothing happens when there is no previous installation or it shares the new root.
void clean_previous_root(const std::optional<InstalledKit>& previous, const std::filesystem::path& new_root,
                         FileSystem& fs);

// When the new installation's record could not be saved: the new installation is removed by its
// ledger (its root too when empty, unless gtav) when it lives in another folder than the recorded
// one, which then still describes the disk; logged "kits.unrecorded_removed" {removed, kept} or
// "kits.unrecorded_cleanup_failed" {error}. An installation over the previous one in the same
// folder is left in place: its files are the ones on disk.
void discard_unrecorded(const InstalledKit& installed, const std::optional<InstalledKit>& previous, FileSystem& fs);

// FolderInvalid when another game's recorded installation has this root (the same folder, as
// above). GTA V kits all go into the game's "scripts" folder, so two gtav installations may share
// it; their ledgers keep them apart.
[[nodiscard]] std::expected<void, KitError> check_root_free(std::span<const InstalledKit> recorded,
                                                            std::string_view game_id, KitTarget target,
                                                            const std::filesystem::path& root, FileSystem& fs);

// Equal paths, or two paths naming one existing folder (links to folders followed).
[[nodiscard]] bool same_folder(FileSystem& fs, const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace qv::kits_core
