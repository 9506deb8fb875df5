// tests/browser/chrome_launch_test.cpp - the launch sequence with stand-in executables and a DevTools peer.
//
// The stand-ins are small shell scripts: one that exits at once, one that never writes the port
// file, and one that writes the port file of the test's DevTools peer (then stays or exits 0).
#include "qv/tiktok_capture/browser/chrome_launch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sys/wait.h>
#include <future>
#include <sstream>
#include <thread>

#include "devtools_peer.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/tiktok_capture/browser/chrome_profile.hpp"
#include "temp_folder.hpp"

namespace qv::tiktok_capture {
namespace chrome_launch_test {
namespace {

namespace fs = std::filesystem;
using testing::ClientLoop;
using testing::DevToolsPeer;
using testing::TempFolder;
using LaunchResult = std::expected<Browser, CaptureError>;

// A stand-in executable; "$profile" is the --user-data-dir argument and "$out" a folder the test reads.
fs::path script(const TempFolder& folder, const std::string& name, const std::string& body) {
  const fs::path path = folder.write(name,
                                     "#!/bin/sh\n"
                                     "for a in \"$@\"; do case \"$a\" in --user-data-dir=*) profile=\"${a#--user-data-dir=}\";; "
                                     "esac; done\n"
                                     "out=\"" + folder.path().string() + "\"\n" + body);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

LaunchOptions options_for(const fs::path& chrome, const fs::path& profile) {
  LaunchOptions options;
  options.chrome_path = chrome;
  options.profile_dir = profile;
  return options;
}

std::optional<CaptureError> failure(const LaunchResult& result) {
  if (result) return std::nullopt;
  return result.error();
}

// Marks the stand-in as started; the test waits for it before it lets the clock run.
const std::string kReady = "echo $$ > \"$out/ready.tmp\" && mv \"$out/ready.tmp\" \"$out/ready\"\n";

int wait_ready(const TempFolder& folder) {
  EXPECT_TRUE(testing::eventually([&] { return fs::exists(folder.path() / "ready"); }));
  return std::stoi(read_file(folder.path() / "ready"));
}

// Blocks until the child has ended, leaving it for the launch to reap.
void wait_exited(int pid) {
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

// Moves the virtual clock on whenever the launch sleeps, until it has finished.
LaunchResult drive(async::VirtualClock& clock, std::future<LaunchResult> launch) {
  while (launch.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (clock.sleepers() > 0) clock.advance(100);
    std::this_thread::yield();
  }
  return launch.get();
}

TEST(ChromeArguments, FixedListThenHeadlessThenNoSandbox) {
  LaunchOptions options = options_for("/usr/bin/chromium", "/data/Quorvane/chrome-profile");
  const std::vector<std::string> fixed{"--user-data-dir=/data/Quorvane/chrome-profile",
                                       "--remote-debugging-port=0",
                                       "--no-first-run",
                                       "--no-default-browser-check",
                                       "--disable-features=Translate",
                                       "--disable-blink-features=AutomationControlled",
                                       "--window-size=900,640",
                                       "--app=about:blank"};
  EXPECT_EQ(chrome_arguments(options), fixed);
  options.headless = true;
  std::vector<std::string> headless = fixed;
  headless.emplace_back("--headless=new");
  EXPECT_EQ(chrome_arguments(options), headless);
  options.no_sandbox = true;
  headless.emplace_back("--no-sandbox");
  EXPECT_EQ(chrome_arguments(options), headless);
}

// Sets or clears an environment variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ChromeArguments, HeadlessWithoutADisplayOrWhenAskedAndNoSandboxAsRoot) {
  {
    const ScopedVariable display("DISPLAY", nullptr);
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(launch_options_for_host("/usr/bin/chromium", "/p").headless);
  }
  {
    const ScopedVariable display("DISPLAY", ":99");
    EXPECT_FALSE(launch_options_for_host("/usr/bin/chromium", "/p").headless);
    EXPECT_TRUE(launch_options_for_host("/usr/bin/chromium", "/p", true).headless);
  }
  const LaunchOptions options = launch_options_for_host("/usr/bin/chromium", "/p");
  EXPECT_EQ(options.no_sandbox, ::geteuid() == 0);
  EXPECT_EQ(options.chrome_path, "/usr/bin/chromium");
  EXPECT_EQ(options.profile_dir, "/p");
}

TEST(ChromeLaunch, AChromeThatExitsAtOnceFailsWithItsExitStatus) {
  TempFolder folder;
  async::SystemClock clock;
  ClientLoop loop;
  const LaunchResult result =
      loop.run(chrome_launch(options_for(script(folder, "chrome", "exit 1\n"), folder.path() / "profile"), clock));
  EXPECT_EQ(failure(result), CaptureError::launch_failed("Chrome salió con código de salida 1"));
}

TEST(ChromeLaunch, AMissingExecutableFailsWithTheSystemText) {
  TempFolder folder;
  async::SystemClock clock;
  ClientLoop loop;
  const LaunchResult result = loop.run(chrome_launch(options_for(folder.path() / "no-chrome", folder.path() / "p"), clock));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, CaptureErrorCode::LaunchFailed);
  EXPECT_NE(result.error().detail.find("No such file"), std::string::npos) << result.error().detail;
}

TEST(ChromeLaunch, AChromeThatNeverWritesThePortFileIsKilledAfterTwentySeconds) {
  TempFolder folder;
  async::VirtualClock clock;
  async::testing::Loop loop;
  const fs::path chrome = script(folder, "chrome", "echo $$ > \"$out/pid\"\nexec sleep 600\n");
  auto launch = loop.start(chrome_launch(options_for(chrome, folder.path() / "profile"), clock));
  loop.run();
  std::int64_t waited_ms = 0;
  while (!launch.done()) {
    clock.advance(100);
    waited_ms += 100;
    loop.run();
  }
  EXPECT_EQ(waited_ms, 20'000);
  EXPECT_EQ(failure(launch.value()), CaptureError::launch_failed("timeout"));
  const std::string pid = read_file(folder.path() / "pid");
  if (!pid.empty()) {
    EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "the stand-in still runs";
  }
}

TEST(ChromeLaunch, ConnectsToTheEndpointOfThePortFileAndPassesArgumentsAsTheyAre) {
  TempFolder folder;
  ClientLoop loop;
  async::VirtualClock clock;
  DevToolsPeer peer;
  const fs::path chrome = script(folder, "chrome",
                                 "printf '%s\\n' \"$@\" > \"$out/args\"\n"
                                 "printf '" + std::to_string(peer.port()) +
                                     "\\n/devtools/browser/peer\\n' > \"$profile/DevToolsActivePort\"\n" + kReady +
                                     "exec sleep 600\n");
  const fs::path profile = folder.path() / "my profile";
  auto launch = loop.start(chrome_launch(options_for(chrome, profile), clock));
  wait_ready(folder);
  LaunchResult browser = drive(clock, std::move(launch));
  ASSERT_TRUE(browser.has_value()) << browser.error().message();
  EXPECT_FALSE(browser->handed_over);
  EXPECT_TRUE(testing::eventually([&] { return peer.connections() == 1; }));
  EXPECT_EQ(read_file(folder.path() / "args").substr(0, std::string("--user-data-dir=" + profile.string() + "\n").size()),
            "--user-data-dir=" + profile.string() + "\n");

  // Closing: "Browser.close", then the stand-in, which ignores it, is killed after 10 s.
  const int pid = browser->process.pid();
  auto closing = loop.start(close_browser(std::move(*browser), clock));
  EXPECT_EQ(peer.next_request()["method"], "Browser.close");
  while (closing.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (clock.sleepers() > 0) clock.advance(100);
    std::this_thread::yield();
  }
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(ChromeLaunch, AChromeThatHandsTheProfileOverExitsZeroAndIsMarkedHandedOver) {
  TempFolder folder;
  ClientLoop loop;
  async::VirtualClock clock;
  DevToolsPeer peer;
  // Exits 0 first; the port file appears only afterwards, as another Chrome would write it.
  const fs::path chrome = script(folder, "chrome", kReady + "exit 0\n");
  auto launch = loop.start(chrome_launch(options_for(chrome, folder.path() / "profile"), clock));
  wait_exited(wait_ready(folder));
  folder.write("profile/DevToolsActivePort", std::to_string(peer.port()) + "\n/devtools/browser/peer\n");
  const LaunchResult browser = drive(clock, std::move(launch));
  ASSERT_TRUE(browser.has_value()) << browser.error().message();
  EXPECT_TRUE(browser->handed_over);
}

// After a crash the port of a leftover port file may belong to any program: the launch never
// connects to it, whoever "SingletonLock" names, and connects to the Chrome it started.
TEST(ChromeLaunch, ALeftoverPortFileIsNeverConnectedTo) {
  std::array<char, 256> host{};
  ASSERT_EQ(::gethostname(host.data(), host.size() - 1), 0);
  // No lock; a lock of a process that runs but is no Chrome of this profile (pid 1); a dead owner.
  for (const std::string& lock : {std::string(), std::string(host.data()) + "-1", std::string(host.data()) + "-999999999"}) {
    SCOPED_TRACE(lock);
    TempFolder folder;
    ClientLoop loop;
    async::VirtualClock clock;
    DevToolsPeer other;
    DevToolsPeer ours;
    folder.write("profile/DevToolsActivePort", std::to_string(other.port()) + "\n/devtools/browser/other\n");
    if (!lock.empty()) fs::create_symlink(lock, folder.path() / "profile" / "SingletonLock");
    const fs::path chrome = script(folder, "chrome",
                                   "printf '" + std::to_string(ours.port()) +
                                       "\\n/devtools/browser/ours\\n' > \"$profile/DevToolsActivePort\"\n" + kReady +
                                       "exec sleep 600\n");
    auto launch = loop.start(chrome_launch(options_for(chrome, folder.path() / "profile"), clock));
    wait_ready(folder);
    LaunchResult browser = drive(clock, std::move(launch));
    ASSERT_TRUE(browser.has_value()) << browser.error().message();
    EXPECT_TRUE(testing::eventually([&] { return ours.connections() == 1; }));
    EXPECT_EQ(other.connections(), 0U) << "the leftover port was connected to";
    const int pid = browser->process.pid();
    ::kill(pid, SIGKILL);
  }
}

// A Chrome of an earlier run that still holds the profile is ended by its process id, not asked
// through the port its file names.
TEST(ChromeLaunch, AChromeOfAnEarlierRunOnTheProfileIsEndedFirst) {
  TempFolder folder;
  ClientLoop loop;
  async::VirtualClock clock;
  DevToolsPeer other;
  DevToolsPeer ours;
  const fs::path profile = folder.path() / "profile";
  fs::create_directories(profile);
  // The earlier Chrome keeps its arguments on its command line and ends on SIGTERM.
  const fs::path earlier = script(folder, "earlier",
                                  "sleep 600 </dev/null >/dev/null 2>&1 & child=$!\n"
                                  "trap 'kill $child; exit 0' TERM\nwait\n");
  const std::string profile_argument = "--user-data-dir=" + profile.string();
  const pid_t earlier_pid = ::fork();
  ASSERT_GE(earlier_pid, 0);
  if (earlier_pid == 0) {
    ::execl(earlier.c_str(), earlier.c_str(), profile_argument.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Reaped by a thread of the test as soon as it ends; killed at the end of the test in any case.
  struct Reaped {
    pid_t pid;
    std::atomic<bool> ended{false};
    std::thread reaper{[this] {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ended = true;
    }};
    ~Reaped() {
      if (!ended) ::kill(pid, SIGKILL);
      reaper.join();
    }
  } reaped{earlier_pid};
  const fs::path command_line = "/proc/" + std::to_string(earlier_pid) + "/cmdline";
  ASSERT_TRUE(testing::eventually([&] { return read_file(command_line).find(profile_argument) != std::string::npos; }));
  std::array<char, 256> host{};
  ASSERT_EQ(::gethostname(host.data(), host.size() - 1), 0);
  fs::create_symlink(std::string(host.data()) + "-" + std::to_string(earlier_pid), profile / "SingletonLock");
  folder.write("profile/DevToolsActivePort", std::to_string(other.port()) + "\n/devtools/browser/other\n");
  ASSERT_EQ(earlier_chrome_on_profile(profile), earlier_pid);

  const fs::path chrome = script(folder, "chrome",
                                 "printf '" + std::to_string(ours.port()) +
                                     "\\n/devtools/browser/ours\\n' > \"$profile/DevToolsActivePort\"\n" + kReady +
                                     "exec sleep 600\n");
  auto launch = loop.start(chrome_launch(options_for(chrome, profile), clock));
  ASSERT_TRUE(testing::eventually([&] { return ::kill(earlier_pid, 0) != 0; })) << "the earlier Chrome still runs";
  // The launch sees it gone at its next look and gives it half a second; the new Chrome starts then.
  for (;;) {
    const auto next = clock.next_deadline_ms();
    if (!next) {
      std::this_thread::yield();
      continue;
    }
    const std::int64_t gap = *next - clock.mono_ms();
    clock.advance(gap);
    if (gap == 500) break;
  }
  wait_ready(folder);
  LaunchResult browser = drive(clock, std::move(launch));
  ASSERT_TRUE(browser.has_value()) << browser.error().message();
  EXPECT_TRUE(testing::eventually([&] { return ours.connections() == 1; }));
  EXPECT_EQ(other.connections(), 0U);
  ::kill(browser->process.pid(), SIGKILL);
}

}  // namespace
}  // namespace chrome_launch_test
}  // namespace qv::tiktok_capture
