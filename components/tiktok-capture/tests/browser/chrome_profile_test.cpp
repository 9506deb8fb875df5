// tests/browser/chrome_profile_test.cpp - stale lock files go, the lock of a running Chrome stays.
#include "qv/tiktok_capture/browser/chrome_profile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <unistd.h>

#include "qv/tiktok_capture/browser/chrome_process.hpp"
#include "temp_folder.hpp"

namespace qv::tiktok_capture {
namespace chrome_profile_test {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::string host_name() {
  std::array<char, 256> name{};
  ::gethostname(name.data(), name.size() - 1);
  return name.data();
}

// The pid of a process that has ended and been reaped.
std::int64_t gone_pid() {
  auto process = ChromeProcess::spawn("/bin/true", {});
  EXPECT_TRUE(process.has_value());
  const int pid = process->pid();
  EXPECT_TRUE(process->kill().has_value());
  return pid;
}

constexpr std::array<const char*, 4> kOtherLockFiles{"SingletonCookie", "SingletonSocket", "lockfile",
                                                     "DevToolsActivePort"};

void leave_lock_files(const TempFolder& profile, const std::string& lock_target) {
  fs::create_symlink(lock_target, profile.path() / "SingletonLock");
  fs::create_symlink("12345678901234", profile.path() / "SingletonCookie");
  fs::create_symlink(fs::temp_directory_path() / "gone-socket", profile.path() / "SingletonSocket");
  profile.write("lockfile", "");
  profile.write("DevToolsActivePort", "9222\n/devtools/browser/old\n");
}

TEST(ChromeProfile, ParsesTheOwnerOfTheSingletonLock) {
  EXPECT_EQ(parse_singleton_lock("studio-42"), (LockOwner{"studio", 42}));
  EXPECT_EQ(parse_singleton_lock("my-work-pc-31337"), (LockOwner{"my-work-pc", 31337}));
  for (const char* bad : {"studio", "studio-", "-42", "studio-0", "studio-4x2", ""}) {
    EXPECT_EQ(parse_singleton_lock(bad), std::nullopt) << bad;
  }
}

TEST(ChromeProfile, LockFilesOfAChromeThatIsGoneAreRemovedDanglingLinksIncluded) {
  TempFolder profile;
  leave_lock_files(profile, host_name() + "-" + std::to_string(gone_pid()));
  profile.write("Default/Cookies", "kept");
  EXPECT_EQ(prepare_profile(profile.path()), ProfileLocks::Cleared);
  EXPECT_EQ(fs::symlink_status(profile.path() / "SingletonLock").type(), fs::file_type::not_found);
  for (const char* name : kOtherLockFiles) {
    EXPECT_EQ(fs::symlink_status(profile.path() / name).type(), fs::file_type::not_found) << name;
  }
  EXPECT_TRUE(fs::exists(profile.path() / "Default/Cookies"));
}

TEST(ChromeProfile, LockFilesOfARunningOwnerOrAnotherHostAreKept) {
  for (const std::string& target :
       {host_name() + "-" + std::to_string(::getpid()), "some-other-host-" + std::to_string(gone_pid())}) {
    TempFolder profile;
    leave_lock_files(profile, target);
    EXPECT_EQ(prepare_profile(profile.path()), ProfileLocks::KeptInUse) << target;
    EXPECT_TRUE(fs::is_symlink(profile.path() / "SingletonLock")) << target;
    for (const char* name : kOtherLockFiles) {
      EXPECT_NE(fs::symlink_status(profile.path() / name).type(), fs::file_type::not_found) << target << name;
    }
  }
}

TEST(ChromeProfile, ALockThatNamesNoProcessOrNoLockAtAllClearsTheRest) {
  TempFolder unreadable;
  leave_lock_files(unreadable, "not-a-pid");
  EXPECT_EQ(prepare_profile(unreadable.path()), ProfileLocks::Cleared);
  EXPECT_EQ(fs::symlink_status(unreadable.path() / "SingletonLock").type(), fs::file_type::not_found);

  TempFolder only_port_file;
  only_port_file.write("DevToolsActivePort", "9222\n/devtools/browser/old\n");
  EXPECT_EQ(prepare_profile(only_port_file.path()), ProfileLocks::Cleared);
  EXPECT_FALSE(fs::exists(only_port_file.path() / "DevToolsActivePort"));
}

// The lock names this test's own (running) process; the command line it is read against comes
// from a /proc-like folder, in the forms Chromium leaves there.
TEST(ChromeProfile, AnEarlierChromeIsKnownByItsProfileArgumentInEitherCommandLineForm) {
  TempFolder folder;
  const fs::path profile = folder.path() / "my profile";
  fs::create_directories(profile);
  fs::create_symlink(host_name() + "-" + std::to_string(::getpid()), profile / "SingletonLock");
  const std::string argument = "--user-data-dir=" + profile.string();
  using namespace std::string_literals;
  const struct {
    std::string command_line;
    bool earlier;
  } cases[] = {
      {"/usr/lib/chromium/chromium\0"s + argument + "\0--remote-debugging-port=0\0"s, true},
      {"/usr/lib/chromium/chromium " + argument + " --remote-debugging-port=0 --app=about:blank\0\0\0"s, true},
      {"/usr/lib/chromium/chromium --remote-debugging-port=0 " + argument, true},
      {"/usr/lib/chromium/chromium " + argument + "-2 --remote-debugging-port=0"s, false},
      {"/usr/lib/chromium/chromium " + argument + "/Default --remote-debugging-port=0"s, false},
      {"/usr/lib/chromium/chromium --user-data-dir=/elsewhere\0"s, false},
      {"/usr/bin/editor\0"s + profile.string() + "\0"s, false},
  };
  for (const auto& [command_line, earlier] : cases) {
    folder.write("proc/" + std::to_string(::getpid()) + "/cmdline", command_line);
    const auto found = earlier_chrome_on_profile(profile, folder.path() / "proc");
    EXPECT_EQ(found, earlier ? std::optional<std::int64_t>(::getpid()) : std::nullopt) << command_line;
  }
}

TEST(ChromeProfile, CreatesTheFolderOrFailsWithTheIoText) {
  TempFolder root;
  EXPECT_EQ(prepare_profile(root.path() / "data" / "chrome-profile"), ProfileLocks::Cleared);
  EXPECT_TRUE(fs::is_directory(root.path() / "data" / "chrome-profile"));

  const fs::path file = root.write("a-file", "");
  const auto failed = prepare_profile(file / "chrome-profile");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, CaptureErrorCode::LaunchFailed);
  EXPECT_FALSE(failed.error().detail.empty());
}

}  // namespace
}  // namespace chrome_profile_test
}  // namespace qv::tiktok_capture
