// qv/updates_core/installation.hpp - the installed agent's folders and the link naming the current
// version.
//
// `cmake --install` lays a prefix out as one folder per version and one link:
//
//   <prefix>/lib/quorvane/versions/<version>/bin/quorvane-agent   each version's own files
//   <prefix>/lib/quorvane/current -> versions/<version>           the version that starts
//   <prefix>/bin/quorvane-agent -> ../lib/quorvane/current/bin/quorvane-agent
//
// The desktop entry and `bin` go through `current`, so changing versions is one rename of a new
// link over it: a reader finds the old version or the new one, never a link naming a missing
// folder, because a version folder is complete and synced before a link names it and a folder is
// removed only once no link names it. The running program's own folder is kept too: the version
// that started after an update removes the others (`remove_other_versions`).
//
// Lives on: any thread; the functions block on the file system (call them on a blocking pool).
// Errors: qv::updates_core::SelfUpdateError.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "qv/updates_core/self_update_error.hpp"

namespace qv::updates_core {

inline constexpr std::string_view kInstallRoot = "lib/quorvane";
inline constexpr std::string_view kVersionsFolder = "versions";
inline constexpr std::string_view kCurrentLink = "current";
// The program inside a version folder, and the prefix's link to the current one's.
inline constexpr std::string_view kAgentProgram = "bin/quorvane-agent";

struct Installation {
  std::filesystem::path root;   // <prefix>/lib/quorvane
  std::string running_version;  // the folder the running program belongs to

  [[nodiscard]] std::filesystem::path versions() const { return root / kVersionsFolder; }
  [[nodiscard]] std::filesystem::path current_link() const { return root / kCurrentLink; }
  [[nodiscard]] std::filesystem::path version_folder(std::string_view version) const { return versions() / version; }
  [[nodiscard]] std::filesystem::path program(std::string_view version) const {
    return version_folder(version) / kAgentProgram;
  }
  // "<prefix>/bin/quorvane-agent": the program that stays valid across updates, for what other
  // programs start (the login item, the link handler).
  [[nodiscard]] std::filesystem::path launcher() const { return root.parent_path().parent_path() / kAgentProgram; }
};

// The layout `executable` (the running program, /proc/self/exe) belongs to. Unsupported when the
// program is not "<root>/versions/<x.y.z>/bin/quorvane-agent" or "<root>/current" is not a link
// into "versions/".
[[nodiscard]] std::expected<Installation, SelfUpdateError> read_installation(const std::filesystem::path& executable);

// `read_installation`, for replacing it: also Unsupported when this process cannot create files in
// the root or its versions folder (tried, not guessed from permission bits).
[[nodiscard]] std::expected<Installation, SelfUpdateError> find_installation(const std::filesystem::path& executable);

// The version `current` names: its link text "versions/<version>". Io when it cannot be read,
// Unsupported when it names anything else.
[[nodiscard]] std::expected<std::string, SelfUpdateError> current_version(const Installation& at);

// Makes `version`, whose folder must be complete, the current one: a new link beside `current`,
// renamed over it, and the root synced. Io on failure: `current` as it was, unless only the sync
// of the root failed after the rename.
[[nodiscard]] std::expected<void, SelfUpdateError> make_current(const Installation& at, std::string_view version);

// Removes every version folder other than the running one and the one `current` names, and what
// an interrupted install left behind (staging folders, spare links). The first failure is Io;
// the removal goes on past it.
[[nodiscard]] std::expected<void, SelfUpdateError> remove_other_versions(const Installation& at);

}  // namespace qv::updates_core
