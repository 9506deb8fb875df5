// qv/kits_core/install_steps.cpp - extraction, naming rule and planning of an installation.
#include "install_steps.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "digest.hpp"
#include "qv/kits_core/file_ops.hpp"

namespace qv::kits_core::detail {
namespace {

// Covers the work done before an installation is committed: copying packaged files out under a
// size and digest check, finding how a folder compares names, and choosing an action for each
// manifest file. The naming rule from the probe is handed to the planner, which turns paths into
// keys with it and joins manifest, previous ledger and disk state on those keys. The planner
// returns a list of decisions and leaves carrying them out to its caller. A failure ends the
// current step at once and leaves files already extracted where they are.
constexpr std::size_t kChunkBytes = 65536;

std::expected<void, KitError> extract_one(const KitPackage& package, const ManifestFile& file,
                                          const std::filesystem::path& dest, FileSystem& fs) {
  if (auto made = fs.create_directories(dest.parent_path()); !made) return std::unexpected(io_error(made.error()));
  auto entry = package.open_file(file.path);
  if (!entry) return std::unexpected(std::move(entry.error()));
  auto out = fs.create_file(dest);
  if (!out) return std::unexpected(io_error(out.error()));
  Digest digest = Digest::sha256();
  std::vector<std::uint8_t> chunk(kChunkBytes);
  // Asking for one byte more than declared exposes an oversized entry without unpacking the rest
  // of it. With a size of 10 the limit is 11: an exact entry gives 10 bytes and then 0, while a
  // longer one brings the total to 11 and fails.
  const std::uint64_t limit = file.size + 1;
  std::uint64_t total = 0;
  while (total < limit) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, limit - total));
    const auto n = entry->read(std::span(chunk).first(want));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    total += *n;
    // Tested before the digest and the write, so the chunk that crosses the declared size never
    // reaches the output file.
    if (total > file.size) return std::unexpected(KitError::of(Code::ArchiveInvalid, file.path + " más grande que lo declarado"));
    const auto bytes = std::span<const std::uint8_t>(chunk).first(*n);
    digest.update(bytes);
    if (auto written = (*out)->write(bytes); !written) return std::unexpected(io_error(written.error()));
  }
  if (auto synced = (*out)->sync(); !synced) return std::unexpected(io_error(synced.error()));
  // A short entry leaves the loop quietly through its zero read, so the size has to be compared
  // here as well. The digests are compared as text, so letter case matters.
  if (total != file.size || digest.finish_hex() != file.sha256) {
    return std::unexpected(KitError::of(Code::ArchiveInvalid, file.path + " no coincide con el manifiesto"));
  }
  return {};
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Converting by range keeps the locale out of it and leaves the bytes of multi-byte UTF-8
    // characters unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::expected<void, KitError> extract_to_staging(const KitPackage& package, const std::filesystem::path& files_folder,
                                                 FileSystem& fs) {
  for (const ManifestFile& file : package.manifest().files) {
    if (auto done = extract_one(package, file, join_relative(files_folder, file.path), fs); !done) return done;
  }
  return {};
}

std::expected<NameRule, KitError> probe_name_rule(FileSystem& fs, const std::filesystem::path& folder,
                                                  std::string_view entry_name) {
  const auto self = fs.identity(folder / std::string(entry_name));
  if (!self) return std::unexpected(io_error(self.error()));
  const auto upper = fs.identity(folder / ascii_upper(entry_name));
  if (!upper) return std::unexpected(io_error(upper.error()));
  // A missing upper-case name yields an empty identity and therefore Exact. For "files" the second
  // look-up is "FILES", and the same entry under both names means AsciiCaseless. A name without
  // lower-case letters would be compared with itself and give AsciiCaseless everywhere.
  return *self && *upper && **self == **upper ? NameRule::AsciiCaseless : NameRule::Exact;
}

std::string path_key(NameRule rule, std::string_view path) {
  return rule == NameRule::Exact ? std::string(path) : ascii_lower(path);
}

std::expected<InstallPlan, KitError> plan_install(const KitManifest& manifest, const InstalledKit* previous,
                                                  const std::filesystem::path& root, NameRule rule, FileSystem& fs) {
  // Maps a path key to the state found on disk; an empty optional means there is nothing at that
  // path.
  std::map<std::string, std::optional<std::string>> disk;
  const auto read_state = [&](const std::string& path) -> std::expected<void, KitError> {
    const std::string key = path_key(rule, path);
    // A path in both manifest and ledger is read once, so the actions and the removals are decided
    // from the same observation.
    if (disk.contains(key)) return {};
    auto state = kit_file_state(fs, root, path);
    if (!state) return std::unexpected(io_error(state.error()));
    disk.emplace(key, std::move(*state));
    return {};
  };
  std::map<std::string, const LedgerFile*> previous_by_key;
  for (const ManifestFile& file : manifest.files) {
    if (auto read = read_state(file.path); !read) return std::unexpected(std::move(read.error()));
  }
  if (previous != nullptr) {
    for (const LedgerFile& file : previous->files) {
      if (auto read = read_state(file.path); !read) return std::unexpected(std::move(read.error()));
      // Holds pointers into the previous ledger. If two ledger paths share a key, emplace keeps
      // the first.
      previous_by_key.emplace(path_key(rule, file.path), &file);
    }
  }

  InstallPlan plan;
  std::set<std::string> new_keys;
  for (const ManifestFile& file : manifest.files) {
    const std::string key = path_key(rule, file.path);
    new_keys.insert(key);
    // The reading loops above have filled in a state for each manifest and ledger key, so at()
    // finds one.
    const std::optional<std::string>& state = disk.at(key);
    const auto prior = previous_by_key.find(key);
    // The order of these tests matters. Content that already equals the new digest is Same,
    // whatever the ledger says. With A in the ledger and B in the manifest, a disk file holding A
    // is Replace, and one holding C is Conflict because neither kit version accounts for it.
    if (!state) {
      plan.actions.push_back(PlanAction::Install);
    } else if (*state == file.sha256) {
      plan.actions.push_back(PlanAction::Same);
    } else if (prior != previous_by_key.end() && *state == prior->second->sha256) {
      plan.actions.push_back(PlanAction::Replace);
    } else {
      plan.actions.push_back(PlanAction::Conflict);
    }
  }
  if (previous != nullptr) {
    for (const LedgerFile& file : previous->files) {
      const std::string key = path_key(rule, file.path);
      if (new_keys.contains(key)) continue;
      const std::optional<std::string>& state = disk.at(key);
      // A file whose content no longer matches the ledger is left in place, and one already gone
      // needs no removal. The plan points into previous->files, so that ledger must outlive the
      // plan.
      if (state && *state == file.sha256) plan.removals.push_back(&file);
    }
  }
  return plan;
}

}  // namespace qv::kits_core::detail
