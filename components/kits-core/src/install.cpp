// qv/kits_core/install.cpp - install_kit: staging, plan, journalled commit, rollback, clean-up.
#include "qv/kits_core/install.hpp"

#include "install_steps.hpp"
#include "journal.hpp"
#include "qv/kits_core/file_ops.hpp"
#include "qv/log/log.hpp"
#include "qv/text/ids.hpp"

namespace qv::kits_core {
namespace {

// Installs a package by extracting it into a staging folder inside root and then moving files into
// place through a Journal. install_kit prepares root and staging, install_staged extracts, plans
// and commits, and staging is removed whatever the result. Replaced and removed files wait in
// staging as backups, so a rollback has to finish before that folder goes.
constexpr qv::log::Target kLog{"kits"};

// Leftovers of an interrupted installation; failures are ignored (the next run tries again).
void remove_stale_staging(FileSystem& fs, const std::filesystem::path& root) {
  const auto names = fs.list_directory(root);
  if (!names) return;
  for (const std::string& name : *names) {
    // Matches by prefix alone, so this must run before the new staging folder is created.
    if (name.starts_with(kStagingPrefix)) static_cast<void>(fs.remove_tree(root / name));
  }
}

std::expected<void, std::error_code> commit(const KitManifest& manifest, const detail::InstallPlan& plan,
                                            const std::filesystem::path& root, const std::filesystem::path& staging,
                                            FileSystem& fs, detail::Journal& journal) {
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const std::string& path = manifest.files[i].path;
    // plan.actions runs parallel to manifest.files, one action for each index.
    const PlanAction action = plan.actions[i];
    // The old file leaves before the new one arrives. For "a/b.dll", root/a/b.dll moves to
    // staging/backup/a/b.dll, then staging/files/a/b.dll takes its place. Actions other than
    // Install and Replace move nothing.
    if (action == PlanAction::Replace) {
      if (auto moved = journal.move_into_place(fs, join_relative(root, path), staging, "backup/" + path, false);
          !moved) {
        return moved;
      }
    }
    if (action == PlanAction::Install || action == PlanAction::Replace) {
      if (auto placed = journal.move_into_place(fs, join_relative(staging / "files", path), root, path, true);
          !placed) {
        return placed;
      }
    }
  }
  for (const LedgerFile* removed : plan.removals) {
    if (auto moved = journal.move_into_place(fs, join_relative(root, removed->path), staging,
                                             "backup/removed/" + removed->path, false);
        !moved) {
      return moved;
    }
  }
  return {};
}

std::expected<InstalledKit, KitError> install_staged(const KitPackage& package, const std::filesystem::path& root,
                                                     const std::filesystem::path& staging, std::string_view staging_name,
                                                     const InstalledKit* previous, std::string_view installed_at,
                                                     FileSystem& fs) {
  const KitManifest& manifest = package.manifest();
  // Extraction comes first, so a broken archive fails before any installed file is moved.
  if (auto extracted = detail::extract_to_staging(package, staging / "files", fs); !extracted) {
    return std::unexpected(std::move(extracted.error()));
  }
  const auto rule = detail::probe_name_rule(fs, root, staging_name);
  if (!rule) return std::unexpected(rule.error());
  const auto plan = detail::plan_install(manifest, previous, root, *rule, fs);
  if (!plan) return std::unexpected(plan.error());

  detail::Journal journal;
  if (auto committed = commit(manifest, *plan, root, staging, fs, journal); !committed) {
    // Must happen before returning, because install_kit then deletes staging along with the
    // backups.
    journal.roll_back(fs);
    return std::unexpected(io_error(committed.error()));
  }
  // Waits for a successful commit, so a rollback still finds the folders it needs to put files
  // back.
  for (const LedgerFile* removed : plan->removals) prune_empty_parents(fs, root, join_relative(root, removed->path));

  InstalledKit kit{manifest.game_id, manifest.slug, manifest.version, manifest.target, root, manifest.entry, {}, {},
                   std::string(installed_at)};
  for (std::size_t i = 0; i < manifest.files.size(); ++i) {
    const ManifestFile& file = manifest.files[i];
    // A conflicting file was left as it stood, so it is listed apart and stays out of the ledger.
    // Files that needed no move are still recorded as the kit's.
    if (plan->actions[i] == PlanAction::Conflict) {
      kit.conflicts.push_back(file.path);
    } else {
      kit.files.push_back({file.path, file.sha256, file.size});
    }
  }
  return kit;
}

}  // namespace

std::expected<InstalledKit, KitError> install_kit(const KitPackage& package, const std::filesystem::path& root,
                                                  const InstalledKit* previous, std::string_view installed_at,
                                                  FileSystem& fs) {
  if (auto made = fs.create_directories(root); !made) return std::unexpected(io_error(made.error()));
  remove_stale_staging(fs, root);
  const std::string staging_name = std::string(kStagingPrefix) + qv::text::UuidGenerator().v7().to_string();
  const std::filesystem::path staging = root / staging_name;
  if (auto made = fs.create_directory(staging); !made) return std::unexpected(io_error(made.error()));

  auto result = install_staged(package, root, staging, staging_name, previous, installed_at, fs);
  // A failure here does not change the result; the next installation into this root clears the
  // leftover by its prefix.
  if (auto removed = fs.remove_tree(staging); !removed) {
    kLog.warn("kits.install.staging_cleanup_failed", {{"error", removed.error().message()}});
  }
  return result;
}

}  // namespace qv::kits_core
