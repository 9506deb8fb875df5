// updates_core/src/linux/installation.cpp - finding the installation, swapping and reading the
// current link, and removing the versions no longer needed.
#include "qv/updates_core/installation.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "linux/durable_files.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {
namespace {

namespace fs = std::filesystem;
using Kind = SelfUpdateError::Kind;

// Works on an installation whose root holds a folder of versions and a link naming one of them.
// Reading starts from the resolved program path, climbs to the root and checks that the link names
// a version. Switching builds a new link under a spare name and renames it over the old one.
// Removal reads the link again, then clears the other version folders and leftover spare links,
// sparing the running version and the linked one.
constexpr std::string_view kSpareLinkStem = ".current-";

std::unexpected<SelfUpdateError> unsupported(std::string description) {
  return std::unexpected(SelfUpdateError{Kind::Unsupported, std::move(description)});
}

// Written into the link by make_current and demanded by current_version, so both must use the same
// text.
std::string versions_prefix() { return std::string(kVersionsFolder) + "/"; }

// The entries of `folder` whose names `wanted` picks, read before any is removed.
template <class Pick>
std::expected<std::vector<fs::path>, SelfUpdateError> entries_where(const fs::path& folder, Pick wanted) {
  std::vector<fs::path> picked;
  std::error_code error;
  // A failed increment sets `error` and ends the loop; the check below then drops the partial
  // list.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (wanted(it->path().filename().string())) picked.push_back(it->path());
  }
  if (error) return std::unexpected(detail::io_failure("no se pudo leer", folder, error.value()));
  return picked;
}

}  // namespace

std::expected<Installation, SelfUpdateError> read_installation(const fs::path& executable) {
  std::error_code error;
  // Resolving links first means a program started through the current link is still traced to its
  // real version folder.
  const fs::path program = fs::canonical(executable, error);
  if (error) return unsupported("no se encuentra el programa " + executable.string() + ": " + error.message());
  // For R/<versions folder>/1.4.2/d/p, `folder` ends in 1.4.2, `versions` is its parent and the
  // root is R.
  const fs::path folder = program.parent_path().parent_path();
  const fs::path versions = folder.parent_path();
  const std::string version = folder.filename().string();
  if (folder / kAgentProgram != program || versions.filename() != kVersionsFolder || !parse_triple(version)) {
    return unsupported("el programa " + program.string() + " no está en una instalación por versiones");
  }
  Installation at{versions.parent_path(), version};
  auto current = current_version(at);
  // Even an Io failure becomes Unsupported here. The link may name a version other than the
  // running one.
  if (!current) return unsupported(std::move(current.error().description));
  return at;
}

std::expected<Installation, SelfUpdateError> find_installation(const fs::path& executable) {
  auto at = read_installation(executable);
  if (!at) return at;
  // Switching and removal change entries in both folders, so each is probed before the
  // installation is accepted.
  if (auto writable = detail::probe_writable(at->root); !writable) return std::unexpected(writable.error());
  if (auto writable = detail::probe_writable(at->versions()); !writable) return std::unexpected(writable.error());
  return at;
}

std::expected<std::string, SelfUpdateError> current_version(const Installation& at) {
  std::error_code error;
  // Reads the link's own text without following it, so the named folder need not exist.
  const fs::path target = fs::read_symlink(at.current_link(), error);
  if (error) {
    return std::unexpected(SelfUpdateError{
        Kind::Io, "no se pudo leer el enlace " + at.current_link().string() + ": " + error.message()});
  }
  const std::string text = target.string();
  const std::string version = text.starts_with(versions_prefix()) ? text.substr(versions_prefix().size()) : "";
  if (!parse_triple(version)) {
    return unsupported("el enlace " + at.current_link().string() + " no nombra una versión: " + text);
  }
  return version;
}

std::expected<void, SelfUpdateError> make_current(const Installation& at, std::string_view version) {
  const fs::path folder = at.version_folder(version);
  std::error_code error;
  // symlink_status does not follow links, so a link standing in for the version folder is refused
  // too.
  if (!fs::is_directory(fs::symlink_status(folder, error))) {
    return std::unexpected(detail::io_failure("falta la carpeta", folder, ENOENT));
  }
  // symlink() cannot replace an existing name, while rename() swaps the link in one step, so
  // readers find either the old or the new one.
  const fs::path spare = detail::fresh_name(at.root, kSpareLinkStem);
  const std::string target = versions_prefix() + std::string(version);
  if (::symlink(target.c_str(), spare.c_str()) != 0) {
    return std::unexpected(detail::io_failure("no se pudo crear el enlace", spare, errno));
  }
  if (::rename(spare.c_str(), at.current_link().c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int rename_error = errno;
    ::unlink(spare.c_str());
    return std::unexpected(detail::io_failure("no se pudo sustituir el enlace", at.current_link(), rename_error));
  }
  // An error here arrives after the switch: the link already names the new version.
  return detail::sync_path(at.root);
}

std::expected<void, SelfUpdateError> remove_other_versions(const Installation& at) {
  const std::expected<std::string, SelfUpdateError> current = current_version(at);
  // Without the linked version there is no telling which folder to keep, so nothing is removed.
  if (!current) return std::unexpected(current.error());
  std::expected<std::vector<fs::path>, SelfUpdateError> versions =
      entries_where(at.versions(), [&](const std::string& name) { return name != at.running_version && name != *current; });
  std::expected<std::vector<fs::path>, SelfUpdateError> spares =
      entries_where(at.root, [](const std::string& name) { return name.starts_with(kSpareLinkStem); });
  // Holds the first failure while the remaining removals still go ahead.
  std::expected<void, SelfUpdateError> outcome;
  if (!versions) outcome = std::unexpected(versions.error());
  if (!spares && outcome) outcome = std::unexpected(spares.error());
  std::vector<fs::path> doomed = versions ? std::move(*versions) : std::vector<fs::path>{};
  if (spares) doomed.insert(doomed.end(), spares->begin(), spares->end());
  for (const fs::path& path : doomed) {
    std::error_code removal;
    // remove_all deletes a link itself, so clearing a spare link leaves the version folder it
    // names untouched.
    fs::remove_all(path, removal);
    if (removal && outcome) outcome = std::unexpected(detail::io_failure("no se pudo borrar", path, removal.value()));
  }
  return outcome;
}

}  // namespace qv::updates_core
