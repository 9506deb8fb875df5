// qv/tiktok_capture/browser/chrome_profile.cpp - reading "SingletonLock" and removing stale lock files.
#include "qv/tiktok_capture/browser/chrome_profile.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

#include "qv/log/log.hpp"

namespace qv::tiktok_capture {
namespace fs = std::filesystem;
namespace {

constexpr log::Target kLog{"capture"};
constexpr std::array<const char*, 5> kLockFiles{"SingletonLock", "SingletonCookie", "SingletonSocket", "lockfile",
                                                "DevToolsActivePort"};

std::string this_host() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return std::string(name.data());
}

bool process_runs(std::int64_t pid) {
  if (pid <= 0 || pid > 0x7fffffff) return false;
  // EPERM: the process exists but belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether the profile's "SingletonLock" names an owner that may still use the profile.
std::optional<LockOwner> live_owner(const fs::path& profile_dir) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(profile_dir / "SingletonLock", ec);
  if (ec) return std::nullopt;  // missing, or not a link: nobody is named
  auto owner = parse_singleton_lock(target.string());
  if (!owner) return std::nullopt;
  // A lock taken on another host cannot be checked from here; it is left alone.
  if (owner->host != this_host() || process_runs(owner->pid)) return owner;
  return std::nullopt;
}

// Whether `command_line` (the bytes of a /proc "cmdline") holds `argument` whole: bounded on each
// side by the start or end, a NUL or a space. Chromium rewrites its command line into one
// space-joined string, so the argument is not always an item of its own.
bool holds_argument(std::string_view command_line, std::string_view argument) {
  const auto is_bound = [](char c) { return c == '\0' || c == ' '; };
  for (std::size_t at = command_line.find(argument); at != std::string_view::npos;
       at = command_line.find(argument, at + 1)) {
    const std::size_t end = at + argument.size();
    if ((at == 0 || is_bound(command_line[at - 1])) && (end == command_line.size() || is_bound(command_line[end]))) {
      return true;
    }
  }
  return false;
}

std::string command_line_of(const fs::path& proc_root, std::int64_t pid) {
  std::ifstream file(proc_root / std::to_string(pid) / "cmdline", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

std::optional<std::int64_t> earlier_chrome_on_profile(const fs::path& profile_dir, const fs::path& proc_root) {
  const std::optional<LockOwner> owner = live_owner(profile_dir);
  if (!owner || owner->host != this_host()) return std::nullopt;
  if (!holds_argument(command_line_of(proc_root, owner->pid), "--user-data-dir=" + profile_dir.string())) {
    return std::nullopt;
  }
  return owner->pid;
}

std::optional<LockOwner> parse_singleton_lock(std::string_view target) {
  const auto dash = target.rfind('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  const std::string_view digits = target.substr(dash + 1);
  std::int64_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return LockOwner{std::string(target.substr(0, dash)), pid};
}

std::expected<ProfileLocks, CaptureError> prepare_profile(const fs::path& profile_dir) {
  std::error_code ec;
  fs::create_directories(profile_dir, ec);
  if (ec) return std::unexpected(CaptureError::launch_failed(ec.message()));

  if (const auto owner = live_owner(profile_dir)) {
    kLog.info("capture.chrome.profile_in_use", {{"host", owner->host}, {"pid", owner->pid}});
    return ProfileLocks::KeptInUse;
  }
  for (const char* name : kLockFiles) {
    const fs::path path = profile_dir / name;
    // A dangling link counts as existing: the entry itself is looked at, not its target.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found) continue;
    fs::remove(path, ec);
    if (ec) return std::unexpected(CaptureError::launch_failed(ec.message()));
  }
  return ProfileLocks::Cleared;
}

}  // namespace qv::tiktok_capture
