// testing/keyring/src/keyring_session.cpp - starting and ending the bus and the keyring daemon.
#include "qv/testing/keyring_session.hpp"

#include <gio/gio.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

// Brings up a private session bus and a keyring daemon on it as two child processes, and takes
// them down again. The order in start is fixed: the bus prints its address, the daemon gets that
// address in its environment and the password on stdin, and the session is returned only once the
// daemon owns its name. An early return destroys the partly filled session, whose destructor ends
// whatever was started. The blocking read and waitpid run on detached threads, so that callers can
// wait for them with a limit.
extern char** environ;

namespace qv::testing {
namespace {

// Applies to each wait on its own, not to start as a whole.
constexpr auto kLimit = std::chrono::seconds(10);
using Child = KeyringSession::Child;

// This process's environment with `overrides` put in.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    // Overridden names are left out here, since a duplicate entry would leave it to the reader
    // which value counts. Whole names are compared, so overriding HOME keeps an entry such as
    // HOME_DIR.
    if (!overrides.contains(name)) out.push_back(text);
  }
  for (const auto& [name, value] : overrides) out.push_back(name + "=" + value);
  return out;
}

// Starts argv with pipes on its stdin and stdout; stderr stays shared with this process. On
// failure the pipes are closed and a default Child comes back, so callers test pid.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // Close-on-exec, so that no other child (the daemon above all) keeps these pipes open.
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return {};
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry the close-on-exec flag, so the child keeps them while the
  // original descriptors close at exec.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  Child child;
  const int spawned = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies now. If this process kept the write end of the output pipe,
  // reading it would never reach end of file after the child ended.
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
  // Shared with the thread, which can outlive this call when the limit passes; a promise on this
  // stack would be gone by then.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  std::thread([promise, fd] {
    std::string line;
    // One byte at a time, so that nothing after the newline is taken from the pipe. End of file
    // and read errors end the line too.
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    promise->set_value(line);
  }).detach();
  if (answer.wait_for(kLimit) != std::future_status::ready) return std::nullopt;
  std::string line = answer.get();
  if (line.empty()) return std::nullopt;
  return line;
}

// Waits for the child to end, up to the limit; ends it when it does not.
void reap(pid_t pid) {
  auto ended = std::make_shared<std::promise<void>>();
  auto done = ended->get_future();
  std::thread([pid, ended] {
    waitpid(pid, nullptr, 0);
    ended->set_value();
  }).detach();
  if (done.wait_for(kLimit) == std::future_status::ready) return;
  // The thread is still inside waitpid, which returns once the kill takes effect; the wait below
  // therefore ends with the child collected.
  kill(pid, SIGKILL);
  done.wait();
}

// Waits (bounded) until some process owns the Secret Service's name on the bus at `address`;
// asking the service before that would make the bus start a second daemon of its own.
bool wait_for_secret_service(const std::string& address) {
  GMainContext* context = g_main_context_new();
  // GDBus delivers the watch callbacks to the context that is the thread's default when the watch
  // is made. Without this push they would go to the global context, which the loop below does not
  // run.
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  bool owned = false;
  if (bus != nullptr) {
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    struct Watch {
      GMainLoop* loop;
      bool* owned;
    } watch{loop, &owned};
    // The handler also runs when the name already has an owner, so a daemon that was faster than
    // this call is not missed. Without the auto-start flag, the watch itself does not launch a
    // service.
    const guint watcher = g_bus_watch_name_on_connection(
        bus, "org.freedesktop.secrets", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          auto* seen = static_cast<Watch*>(data);
          *seen->owned = true;
          g_main_loop_quit(seen->loop);
        },
        nullptr, &watch, nullptr);
    // Attached by hand below, because g_timeout_add_seconds would put the timer on the global
    // context.
    GSource* timeout = g_timeout_source_new_seconds(static_cast<guint>(kLimit.count()));
    g_source_set_callback(
        timeout,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(timeout, context);
    g_main_loop_run(loop);
    // When the name appeared first, the timer is still attached and must be removed before the
    // loop it points to is released.
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_bus_unwatch_name(watcher);
    g_main_loop_unref(loop);
    g_object_unref(bus);
  }
  g_clear_error(&error);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return owned;
}

}  // namespace

std::expected<std::unique_ptr<KeyringSession>, std::string> KeyringSession::start(const std::filesystem::path& home) {
  // The constructor is private, so std::make_unique cannot call it.
  std::unique_ptr<KeyringSession> session(new KeyringSession());
  std::error_code ignored;
  std::filesystem::create_directories(home / "data", ignored);
  std::filesystem::create_directories(home / "run", ignored);
  // An XDG runtime folder has to be accessible to its owner only, mode 0700.
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all, ignored);
  std::map<std::string, std::string> env = {{"HOME", home.string()},
                                            {"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_RUNTIME_DIR", (home / "run").string()}};

  // The session bus lives as long as its child `cat` reads our pipe.
  session->bus_ = spawn({"dbus-run-session", "--", "sh", "-c", "printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat"},
                        environment_with(env));
  if (session->bus_.pid <= 0) return std::unexpected(std::string("dbus-run-session did not start"));
  const std::optional<std::string> address = first_line(session->bus_.stdout_fd);
  if (!address) return std::unexpected(std::string("no session bus address"));
  session->bus_address_ = *address;
  // Replaces any inherited address, so the daemon registers on the private bus and not on the
  // user's.
  env["DBUS_SESSION_BUS_ADDRESS"] = *address;

  // In the foreground, so that the session owns the daemon's process and ends it itself.
  session->keyring_ =
      spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, environment_with(env));
  if (session->keyring_.pid <= 0) return std::unexpected(std::string("gnome-keyring-daemon did not start"));
  const std::string password = "qv-test-password";
  if (write(session->keyring_.stdin_fd, password.data(), password.size()) != static_cast<ssize_t>(password.size())) {
    return std::unexpected(std::string("the keyring's password could not be given"));
  }
  // The password is sent without a newline; end of file tells the daemon that it is complete.
  close(session->keyring_.stdin_fd);
  // Keeps the destructor from closing this number again, when it may already belong to another
  // file.
  session->keyring_.stdin_fd = -1;

  if (!wait_for_secret_service(*address)) {
    return std::unexpected(std::string("gnome-keyring-daemon never took its bus name"));
  }
  return session;
}

KeyringSession::~KeyringSession() {
  // The check matters beyond skipping work: kill with pid -1 would signal every process this user
  // may signal. The daemon goes first, while its bus still runs.
  if (keyring_.pid > 0) {
    kill(keyring_.pid, SIGTERM);
    reap(keyring_.pid);
  }
  if (keyring_.stdin_fd >= 0) close(keyring_.stdin_fd);
  if (keyring_.stdout_fd >= 0) close(keyring_.stdout_fd);
  if (bus_.stdin_fd >= 0) close(bus_.stdin_fd);  // `cat` ends, and the bus with it
  // Has to come after stdin is closed; otherwise `cat` would keep reading and the whole limit
  // would pass before the kill.
  if (bus_.pid > 0) reap(bus_.pid);
  if (bus_.stdout_fd >= 0) close(bus_.stdout_fd);
}

}  // namespace qv::testing
