// kits/services/kit_install.cpp - KitService::install: release checks, the folder, download,
// verification and installation, then the record, the previous folder and the index.
//
// The new record is saved before anything of the previous installation is removed: when the save
// fails, the new installation goes again (unless it replaced the previous one in place), so the
// stored record always names the files on disk.
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>

#include "auth/authed_request.hpp"
#include "kits/services/kit_service.hpp"
#include "platform/cloud/games_api.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/kits_core/checks.hpp"
#include "qv/kits_core/flow.hpp"
#include "qv/kits_core/release.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::kits {
namespace {

namespace fs = std::filesystem;
using kits_core::Code;
using kits_core::InstalledKit;
using kits_core::KitError;
using kits_core::KitPhase;
using kits_core::KitTarget;
using platform::CommandError;

// Runs one installation as a single coroutine, from the game id to the recorded kit. The release,
// the stored record and the target folder are all settled before the download starts, so a refusal
// there costs no transfer. Download, verification and cleanup go to the blocking pool as closures
// that refer to the coroutine's own variables, and each is awaited before the next step begins.
constexpr log::Target kLog{"kits"};

// For failures found in this flow itself; they take the same path as those of `kits_core`, so they
// are logged as "kits.failed" too.
std::unexpected<CommandError> kit_failure(Code code, std::string_view detail = {}) {
  return std::unexpected(kit_error_to_command_error(KitError::of(code, detail)));
}

// received x 100 / max(total, 1), the product saturating.
std::uint64_t percent_of(std::uint64_t received, std::uint64_t total) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The limit is divided first, so the test itself cannot overflow. 512 of 2048 bytes gives 51200
  // / 2048 = 25; a total of 0 counts as 1.
  const std::uint64_t scaled = received > kMax / 100 ? kMax : received * 100;
  return scaled / std::max<std::uint64_t>(total, 1);
}

// The folder the user chose, trimmed; none when absent or blank.
std::optional<fs::path> chosen_folder(const std::optional<std::string>& folder) {
  if (!folder) return std::nullopt;
  const std::string_view trimmed = text::trim(*folder);
  if (trimmed.empty()) return std::nullopt;
  return fs::path(std::string(trimmed));
}

// The previous root's folder when the recorded kit has the same target.
std::optional<fs::path> previous_parent(const std::optional<InstalledKit>& previous, KitTarget target) {
  // A record for another target names a different kind of folder, so it offers nothing here.
  if (!previous || previous->target != target) return std::nullopt;
  // Undoes the last step of `choose_root`: both `folder/slug` and `folder/scripts` give `folder`
  // again, so a reinstallation without a choice starts from the same place.
  return previous->root.parent_path();
}

// The install root for the target, after the folder checks.
std::expected<fs::path, KitError> choose_root(KitTarget target, const std::string& slug,
                                              const std::optional<fs::path>& chosen,
                                              const std::optional<InstalledKit>& previous,
                                              const std::vector<kits_core::GtaInstall>& detected,
                                              const fs::path& data_dir, kits_core::FileSystem& files) {
  // Web kits ignore the chosen folder and live below the data folder, one folder per slug.
  if (target == KitTarget::Web) return data_dir / "kits" / "web" / slug;
  // An explicit choice wins over the previous place. With neither, FiveM fails with
  // `FolderRequired`, while GTA V goes on to the detected installations.
  std::optional<fs::path> folder = chosen ? chosen : previous_parent(previous, target);
  if (target == KitTarget::Fivem) {
    if (!folder) return std::unexpected(KitError::of(Code::FolderRequired));
    const auto type = files.followed_type(*folder);
    // A path whose type cannot be read and one that is not a directory give the same answer.
    if (!type || *type != kits_core::EntryType::Directory) return std::unexpected(KitError::of(Code::FolderInvalid));
    if (!kits_core::can_write_folder(files, *folder)) return std::unexpected(KitError::of(Code::FolderNotWritable));
    return *folder / slug;
  }
  if (!folder) {
    // `detected` is in candidate order, so the first writable installation wins; if none is
    // writable, `folder` stays empty and the next check refuses.
    const auto writable = std::ranges::find_if(detected, &kits_core::GtaInstall::writable);
    if (writable != detected.end()) folder = writable->path;
  }
  if (!folder) return std::unexpected(KitError::of(Code::FolderRequired));
  // A detected or previous folder is inspected again as well, since it may have changed in the
  // meantime. Only the presence of a result and its `writable` flag are used, so the store passed
  // here does not reach the record.
  const auto gta = kits_core::inspect_gta_folder(files, *folder, kits_core::GtaStore::Manual);
  if (!gta) return std::unexpected(KitError::of(Code::FolderInvalid));
  if (!gta->writable) return std::unexpected(KitError::of(Code::FolderNotWritable));
  return *folder / "scripts";
}

}  // namespace

KitService::Result<InstalledKit> KitService::install(std::string game_id, std::optional<std::string> folder) {
  // The id later becomes part of the request path and of the cache file's name, so its form is
  // checked before anything else.
  if (!kits_core::is_game_id(game_id)) {
    co_return std::unexpected(CommandError::with_key("COMMON_VALIDATION_FAILED", "errors:COMMON_VALIDATION_FAILED"));
  }
  // The guard stays in the coroutine's frame, so every way out, an exception included, releases
  // the mark. A second operation on the same game is refused at once and does not wait.
  auto guard = begin_kit_operation(game_id);
  if (!guard) co_return std::unexpected(std::move(guard.error()));

  auto segment = platform::cloud::PathSegment::from(game_id);
  if (!segment) co_return std::unexpected(platform::command_error_from_platform(std::move(segment.error())));
  const std::string path = platform::cloud::game_path(*segment);
  // Awaitables are named before they are awaited: GCC 12 mishandles temporaries in an awaited
  // expression.
  auto attempt = [api = parts_.api, segment = *segment](std::string token) {
    return platform::cloud::fetch_game_detail(api, std::move(token), segment);
  };
  auto detail_call = auth::authed_request(parts_.tokens, std::move(attempt));
  auto fetched = co_await std::move(detail_call);
  auto detail = platform::cloud::require_body(std::move(fetched), path);
  if (!detail) co_return std::unexpected(platform::command_error_from_auth(std::move(detail.error())));
  if (!detail->release) co_return kit_failure(Code::NoRelease);
  const platform::cloud::KitRelease release = *detail->release;

  const auto target = kits_core::check_release(
      {release.target, release.version, release.size_bytes, release.sha256, release.url}, detail->platform,
      parts_.kits_prefix);
  if (!target) co_return std::unexpected(kit_error_to_command_error(target.error()));

  // The outer `expected` is the read, the inner optional the record: empty means a first
  // installation. A record that cannot be read ends the install here.
  auto previous_read = store_.get(game_id);
  auto previous = co_await std::move(previous_read);
  if (!previous) co_return std::unexpected(platform::command_error_from_platform(std::move(previous.error())));

  std::vector<kits_core::GtaInstall> detected;
  // Only a GTA V install makes use of detected folders, so the others skip the disk work.
  if (*target == KitTarget::Gtav && !folder) {
    auto detection = gta_detect();
    auto found = co_await std::move(detection);
    if (!found) co_return std::unexpected(std::move(found.error()));
    detected = std::move(*found);
  }
  // `choose_root` uses the slug as a folder name, so it has to pass before that call.
  if (!kits_core::is_slug(detail->slug)) co_return kit_failure(Code::ReleaseInvalid, "slug");

  kits_core::FileSystem& files = *parts_.fs;
  const auto root =
      choose_root(*target, detail->slug, chosen_folder(folder), *previous, detected, parts_.data_dir, files);
  if (!root) co_return std::unexpected(kit_error_to_command_error(root.error()));

  const fs::path cache_dir = parts_.data_dir / "kits" / "cache";
  if (auto created = files.create_directories(cache_dir); !created) {
    co_return std::unexpected(kit_error_to_command_error(kits_core::io_error(created.error())));
  }
  // The name holds both id and version, so two versions of one game do not share a partial file:
  // game G at 1.2.0 gives `G-1.2.0.zip.part`.
  const fs::path cache_file = cache_dir / (game_id + "-" + release.version + ".zip.part");

  emit_progress(game_id, KitPhase::Downloading, 0, release.size_bytes);
  // Copies of the callback share this one value through the pointer; it is atomic because the
  // callback is handed to work on the blocking pool.
  auto last_percent = std::make_shared<std::atomic<std::uint64_t>>(0);
  kits_core::DownloadProgressFn progress = [this, game_id, last_percent](std::uint64_t received, std::uint64_t total) {
    const std::uint64_t percent = percent_of(received, total);
    // `exchange` stores the new percentage and returns the old one, so an event goes out only on a
    // rise: 10 to 10 is silent, 10 to 11 is sent. A fall from 40 to 0 is silent too, but it lowers
    // the mark, so the climb after it is reported again.
    if (last_percent->exchange(percent) < percent) emit_progress(game_id, KitPhase::Downloading, received, total);
  };
  std::expected<void, KitError> downloaded;
  try {
    // The closure refers to variables of this frame, which must stay alive until the task ends;
    // the await below comes before any return for that reason. Kit failures come back in
    // `downloaded`, while an exception becomes "COMMON_INTERNAL".
    auto download = [&] {
      return kits_core::download_kit(*parts_.download_client, {release.url, cache_file, release.size_bytes},
                                     parts_.download_policy, progress, files, parts_.clock);
    };
    auto pending = parts_.runtime.run_blocking(std::move(download));
    downloaded = co_await std::move(pending);
  } catch (const std::exception& error) {
    co_return std::unexpected(kit_task_failed(error.what()));
  }
  if (!downloaded) co_return std::unexpected(kit_error_to_command_error(downloaded.error()));

  emit_progress(game_id, KitPhase::Verifying, release.size_bytes, release.size_bytes);
  // Read after the download, so that kits of other games recorded while it ran are included.
  auto recorded_read = store_.list();
  auto recorded = co_await std::move(recorded_read);
  if (!recorded) co_return std::unexpected(platform::command_error_from_platform(std::move(recorded.error())));
  kits_core::VerifyInstallRequest request;
  request.game_id = game_id;
  request.catalogue_slug = detail->slug;
  request.cache_file = cache_file;
  request.version = release.version;
  request.target = release.target;
  request.size_bytes = release.size_bytes;
  request.sha256 = release.sha256;
  request.signature = release.signature;
  request.public_key = parts_.public_key;
  request.root = *root;
  request.previous = *previous;
  request.recorded = *recorded;
  request.installed_at = text::format_utc_millis(parts_.clock.now_ms());
  std::expected<InstalledKit, KitError> installed;
  try {
    // These phases go straight to the UI, without the percentage filter of the download.
    auto verify = [&] {
      return kits_core::verify_and_install(
          request, [&](KitPhase phase, std::uint64_t received, std::uint64_t total) {
            emit_progress(game_id, phase, received, total);
          },
          files);
    };
    auto pending = parts_.runtime.run_blocking(std::move(verify));
    installed = co_await std::move(pending);
  } catch (const std::exception& error) {
    co_return std::unexpected(kit_task_failed(error.what()));
  }
  if (!installed) co_return std::unexpected(kit_error_to_command_error(installed.error()));

  // Passes a copy, because `installed` is still needed for the cleanup, the index and the answer.
  auto save = store_.save(*installed);
  auto saved = co_await std::move(save);
  try {
    // The caller gets the error of the save, unless the removal itself throws; then the handler
    // below answers instead.
    if (!saved) {
      auto discard = [&] { kits_core::discard_unrecorded(*installed, *previous, files); };
      auto pending = parts_.runtime.run_blocking(std::move(discard));
      co_await std::move(pending);
      co_return std::unexpected(platform::command_error_from_platform(std::move(saved.error())));
    }
    auto clean = [&] { kits_core::clean_previous_root(*previous, installed->root, files); };
    auto pending = parts_.runtime.run_blocking(std::move(clean));
    co_await std::move(pending);
  } catch (const std::exception& error) {
    co_return std::unexpected(kit_task_failed(error.what()));
  }
  // Comes last, so the local API is pointed at the new folder only once the record is stored.
  parts_.index->register_kit(*installed);
  kLog.info("kits.installed", {{"game_id", game_id},
                               {"version", installed->version},
                               {"target", kits_core::target_text(installed->target)},
                               {"conflicts", installed->conflicts.size()}});
  co_return std::move(*installed);
}

}  // namespace qv::app::kits
