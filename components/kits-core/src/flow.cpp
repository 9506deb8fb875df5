// qv/kits_core/flow.cpp - verify_and_install: checks on one open package file, then installation.
#include "qv/kits_core/flow.hpp"

#include "qv/kits_core/file_ops.hpp"
#include "qv/kits_core/install.hpp"
#include "qv/kits_core/kit_file.hpp"
#include "qv/kits_core/package.hpp"
#include "qv/kits_core/release.hpp"
#include "qv/kits_core/signature.hpp"
#include "qv/kits_core/uninstall.hpp"
#include "qv/log/log.hpp"

namespace qv::kits_core {
namespace {

// Checks a downloaded package, hands it to install_kit, and removes installations by their ledger.
// verify_and_install runs the size, digest, signature, manifest and folder checks in that order,
// and install_kit is reached only when they pass. The cache file is deleted afterwards whatever
// the result. clean_previous_root and discard_unrecorded undo an old or a new installation, and
// both rely on same_folder to leave a shared folder alone.
constexpr qv::log::Target kLog{"kits"};

// The checks and the package reading go through one KitFile, so the path is not opened again
// between verifying and installing.
std::expected<InstalledKit, KitError> verify_open_and_install(const VerifyInstallRequest& request, FileSystem& fs) {
  auto file = KitFile::open(request.cache_file);
  if (!file) return std::unexpected(std::move(file.error()));
  const auto size = file->size();
  if (!size) return std::unexpected(io_error(size.error()));
  // The size is compared before hashing, so a file of the wrong length is refused without being
  // read through.
  if (*size != request.size_bytes) return std::unexpected(KitError::of(Code::ShaMismatch));
  const auto digest = file->sha256_hex();
  if (!digest) return std::unexpected(io_error(digest.error()));
  // An exact text comparison, so request.sha256 must use the same letter case as sha256_hex.
  if (*digest != request.sha256) return std::unexpected(KitError::of(Code::ShaMismatch));

  const SignedRelease signed_release{request.game_id, request.version, request.target, request.sha256};
  if (auto verified = verify_kit_signature(*file, request.signature, request.public_key, signed_release); !verified) {
    return std::unexpected(KitError::signature_invalid(verified.error()));
  }
  // The archive is parsed only after its signature has passed.
  auto package = read_kit_package(*file);
  if (!package) return std::unexpected(std::move(package.error()));
  const KitManifest& manifest = package->manifest();
  if (auto matches = check_manifest_matches(manifest, request.game_id, request.version, request.target,
                                            request.catalogue_slug);
      !matches) {
    return std::unexpected(std::move(matches.error()));
  }
  if (auto free = check_root_free(request.recorded, request.game_id, manifest.target, request.root, fs); !free) {
    return std::unexpected(std::move(free.error()));
  }
  const InstalledKit* previous = nullptr;
  // Ledger paths are relative to their root, so an earlier ledger describes this folder only when
  // folder and target both match. Otherwise install_kit gets null. The pointer refers into
  // request, which outlives the call.
  if (request.previous && request.previous->target == manifest.target &&
      same_folder(fs, request.previous->root, request.root)) {
    previous = &*request.previous;
  }
  return install_kit(*package, request.root, previous, request.installed_at, fs);
}

// Removes an installation by its ledger and logs the outcome under `done` or `failed`.
void remove_by_ledger(const InstalledKit& kit, std::string_view done, std::string_view failed, FileSystem& fs) {
  const auto outcome = uninstall_ledger(kit, kit.target != KitTarget::Gtav, fs);
  if (!outcome) {
    // Failure is logged and goes no further; callers get no result to check.
    kLog.warn(failed, {{"error", outcome.error().message()}});
    return;
  }
  kLog.info(done, {{"removed", outcome->removed.size()}, {"kept", outcome->kept.size()}});
}

}  // namespace

void clean_previous_root(const std::optional<InstalledKit>& previous, const std::filesystem::path& new_root,
                         FileSystem& fs) {
  // When both roots are one folder the new files live there, and removing by the old ledger would
  // take them away.
  if (!previous || same_folder(fs, previous->root, new_root)) return;
  remove_by_ledger(*previous, "kits.previous_root_cleaned", "kits.previous_root_cleanup_failed", fs);
}

void discard_unrecorded(const InstalledKit& installed, const std::optional<InstalledKit>& previous, FileSystem& fs) {
  // In a shared folder the previous record may list the same files, so nothing is removed.
  if (previous && same_folder(fs, previous->root, installed.root)) return;
  remove_by_ledger(installed, "kits.unrecorded_removed", "kits.unrecorded_cleanup_failed", fs);
}

bool same_folder(FileSystem& fs, const std::filesystem::path& a, const std::filesystem::path& b) {
  if (paths_equal(a, b)) return true;
  // "<folder>/." names the folder itself, reached through a link if the folder is one.
  const auto first = fs.identity(a / ".");
  const auto second = fs.identity(b / ".");
  // If either identity is missing or cannot be read, the folders count as different.
  return first && second && *first && *second && **first == **second;
}

std::expected<void, KitError> check_root_free(std::span<const InstalledKit> recorded, std::string_view game_id,
                                              KitTarget target, const std::filesystem::path& root, FileSystem& fs) {
  for (const InstalledKit& other : recorded) {
    if (other.game_id == game_id) continue;
    // Two Gtav kits of different games may share a folder; with any other pairing the second game
    // gets FolderInvalid.
    if (target == KitTarget::Gtav && other.target == KitTarget::Gtav) continue;
    if (same_folder(fs, other.root, root)) return std::unexpected(KitError::of(Code::FolderInvalid));
  }
  return {};
}

std::expected<InstalledKit, KitError> verify_and_install(const VerifyInstallRequest& request,
                                                         const KitProgressFn& progress, FileSystem& fs) {
  if (progress) progress(KitPhase::Installing, 0, 0);
  auto installed = verify_open_and_install(request, fs);
  // Runs after failures too. A bad file of full length left in place would make download_kit
  // report Complete at once, and the same check would fail again.
  if (auto removed = fs.remove_file(request.cache_file); !removed) {
    kLog.warn("kits.cache_cleanup_failed", {{"error", removed.error().message()}});
  }
  return installed;
}

}  // namespace qv::kits_core
