// tests/secret_service_e2e_test.cpp - the refresh token in a real Secret Service across a restart.
//
// Starts a private D-Bus session (dbus-run-session) and a gnome-keyring daemon in a temporary home,
// unlocked with a test password given on its standard input, then stores the token through one
// store object and reads it through a new one. Every call to the service is bounded in time.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "auth/linux/secret_service_store.hpp"

extern char** environ;

namespace qv::app::auth::testing {
namespace {

constexpr auto kCallLimit = std::chrono::seconds(10);

// Runs `call` on a thread of its own; nullopt when it has not answered within the limit.
template <class Call>
auto bounded(Call call) -> std::optional<decltype(call())> {
  auto promise = std::make_shared<std::promise<decltype(call())>>();
  auto answer = promise->get_future();
  std::thread([promise, call]() mutable { promise->set_value(call()); }).detach();
  if (answer.wait_for(kCallLimit) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

struct Child {
  pid_t pid = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
};

Child spawn(const std::vector<std::string>& argv) {
  // Close-on-exec, so that no other child (the daemon above all) keeps these pipes open.
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  Child child;
  const int spawned = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (spawned != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    return {};
  }
  child.stdin_fd = in_pipe[1];
  child.stdout_fd = out_pipe[0];
  return child;
}

// The first line the child writes, read with a time limit.
std::optional<std::string> first_line(int fd) {
  return bounded([fd]() -> std::string {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  })
      .and_then([](std::string line) { return line.empty() ? std::nullopt : std::optional<std::string>(line); });
}

// Waits for the child to end, up to the limit; ends it when it does not. True for a clean exit.
bool reap(pid_t pid) {
  const auto limit = std::chrono::steady_clock::now() + kCallLimit;
  while (std::chrono::steady_clock::now() < limit) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

// True once some process owns the Secret Service's bus name; asking the service before that would
// make the bus start a second daemon of its own.
bool secret_service_owned() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned == TRUE;
}

class SecretServiceE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    home_ = std::filesystem::temp_directory_path() / ("qv-keyring-" + std::to_string(seed()));
    std::filesystem::create_directories(home_ / "data");
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);

    // The session bus lives as long as its child `cat` reads our pipe.
    bus_ = spawn({"dbus-run-session", "--", "sh", "-c", "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"});
    ASSERT_GT(bus_.pid, 0) << "dbus-run-session did not start";
    const std::optional<std::string> address = first_line(bus_.stdout_fd);
    ASSERT_TRUE(address.has_value()) << "no session bus address";
    setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);

    // In the foreground, so that the test owns the daemon's process and ends it itself.
    keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"});
    ASSERT_GT(keyring_.pid, 0) << "gnome-keyring-daemon did not start";
    const std::string password = "qv-test-password";
    ASSERT_EQ(write(keyring_.stdin_fd, password.data(), password.size()), static_cast<ssize_t>(password.size()));
    close(keyring_.stdin_fd);
    keyring_.stdin_fd = -1;

    const auto limit = std::chrono::steady_clock::now() + kCallLimit;
    while (!secret_service_owned()) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "gnome-keyring-daemon never took its bus name";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void TearDown() override {
    if (keyring_.pid > 0) {
      kill(keyring_.pid, SIGTERM);
      reap(keyring_.pid);
    }
    if (keyring_.stdout_fd >= 0) close(keyring_.stdout_fd);
    if (bus_.stdin_fd >= 0) close(bus_.stdin_fd);  // `cat` ends, and the bus with it
    if (bus_.pid > 0) reap(bus_.pid);
    if (bus_.stdout_fd >= 0) close(bus_.stdout_fd);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  std::filesystem::path home_;
  Child bus_;
  Child keyring_;
};

TEST_F(SecretServiceE2e, TokenStoredByOneStoreIsReadAfterARestart) {
  auto empty = bounded([] { return SecretServiceStore().read(); });
  ASSERT_TRUE(empty.has_value()) << "the Secret Service did not answer in time";
  ASSERT_TRUE(empty->has_value()) << empty->error().display();
  EXPECT_FALSE(empty->value().has_value());

  auto stored = bounded([] { return SecretServiceStore().store("refresh-e2e-1"); });
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(stored->has_value()) << stored->error().display();
  auto replaced = bounded([] { return SecretServiceStore().store("refresh-e2e-2"); });
  ASSERT_TRUE(replaced.has_value() && replaced->has_value());

  auto after_restart = bounded([] { return SecretServiceStore().read(); });
  ASSERT_TRUE(after_restart.has_value());
  ASSERT_TRUE(after_restart->has_value()) << after_restart->error().display();
  EXPECT_EQ(**after_restart, std::optional<std::string>("refresh-e2e-2"));

  auto removed = bounded([] { return SecretServiceStore().remove(); });
  ASSERT_TRUE(removed.has_value() && removed->has_value());
  auto removed_again = bounded([] { return SecretServiceStore().remove(); });
  ASSERT_TRUE(removed_again.has_value() && removed_again->has_value());
  auto gone = bounded([] { return SecretServiceStore().read(); });
  ASSERT_TRUE(gone.has_value() && gone->has_value());
  EXPECT_FALSE(gone->value().has_value());
}

}  // namespace
}  // namespace qv::app::auth::testing
