// qv/tiktok_capture/browser/chrome_profile.hpp - the agent's Chrome profile folder and its lock files.
//
// Chrome marks a profile in use with "SingletonLock", a symbolic link whose target names the
// owner as "<host>-<pid>", next to "SingletonCookie", "SingletonSocket", "lockfile" and the
// "DevToolsActivePort" it wrote. A Chrome that was killed leaves them behind and a new Chrome
// would refuse the profile, so they are removed before a launch, but only when the owner named by
// "SingletonLock" is gone: a Chrome of this host that still runs keeps its files, and the new
// Chrome hands its window over to it.
//
// Lives on: the launching task (file system only).
// Errors: qv::tiktok_capture::CaptureError "launch_failed" with the I/O error's text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qv/tiktok_capture/browser/capture_error.hpp"

namespace qv::tiktok_capture {

struct LockOwner {
  std::string host;
  std::int64_t pid = 0;
  friend bool operator==(const LockOwner&, const LockOwner&) = default;
};

// "<host>-<pid>" (the host may itself hold "-"); nothing when it has no positive decimal pid.
[[nodiscard]] std::optional<LockOwner> parse_singleton_lock(std::string_view target);

enum class ProfileLocks : std::uint8_t {
  Cleared,    // no live owner: every lock file that existed was removed
  KeptInUse,  // "SingletonLock" names a running process (or one on another host): nothing removed
};

// The process id of a Chrome of an earlier run that still holds the profile: "SingletonLock" names
// a running process of this host whose command line carries "--user-data-dir=<profile_dir>", as an
// argument of its own or inside the space-joined line Chromium rewrites it into. Nothing for any
// other owner (a reused process id, another host). `proc_root` is where the command lines are read.
[[nodiscard]] std::optional<std::int64_t> earlier_chrome_on_profile(const std::filesystem::path& profile_dir,
                                                                    const std::filesystem::path& proc_root = "/proc");

// Creates the folder with its missing parents, then clears stale lock files as described above.
[[nodiscard]] std::expected<ProfileLocks, CaptureError> prepare_profile(const std::filesystem::path& profile_dir);

}  // namespace qv::tiktok_capture
