// qv/tiktok_capture/browser/chrome_process.cpp - posix_spawn, waitpid and SIGKILL for the Chrome child.
#include "qv/tiktok_capture/browser/chrome_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <utility>

extern char** environ;

namespace qv::tiktok_capture {
namespace {

std::string error_text(int error) { return std::system_category().message(error); }

ExitStatus status_of(int wait_status) {
  if (WIFSIGNALED(wait_status)) return ExitStatus{0, WTERMSIG(wait_status)};
  return ExitStatus{WEXITSTATUS(wait_status), 0};
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::string ExitStatus::text() const {
  if (signal != 0) return "señal " + std::to_string(signal);
  return "código de salida " + std::to_string(code);
}

std::expected<ChromeProcess, std::string> ChromeProcess::spawn(const std::filesystem::path& program,
                                                               const std::vector<std::string>& arguments) {
  SpawnSetup setup;
  int error = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP);
  if (error == 0) error = posix_spawnattr_setpgroup(&setup.attributes, 0);
  for (int fd = 0; fd <= 2 && error == 0; ++fd) {
    error = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // Sockets and files the agent opened without close-on-exec (Asio's accepted sockets among them)
  // must not live on in Chrome: a listening port would stay taken after the agent closed it.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (error != 0) return std::unexpected(error_text(error));

  const std::string path = program.string();
  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  owned.push_back(path);
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  error = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (error != 0) return std::unexpected(error_text(error));
  return ChromeProcess(pid);
}

ChromeProcess::ChromeProcess(ChromeProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), exit_(std::move(other.exit_)) {}

ChromeProcess& ChromeProcess::operator=(ChromeProcess&& other) noexcept {
  if (this != &other) {
    [[maybe_unused]] const auto killed = kill();
    pid_ = std::exchange(other.pid_, -1);
    exit_ = std::move(other.exit_);
  }
  return *this;
}

ChromeProcess::~ChromeProcess() { [[maybe_unused]] const auto killed = kill(); }

std::optional<ExitStatus> ChromeProcess::try_wait() {
  if (exit_ || pid_ <= 0) return exit_;
  int status = 0;
  const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
  if (reaped == pid_) exit_ = status_of(status);
  return exit_;
}

std::expected<void, std::string> ChromeProcess::kill() {
  if (pid_ <= 0 || exit_) return {};
  // The group first, so helpers go with the browser; the leader itself in case it left the group.
  ::killpg(pid_, SIGKILL);
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return std::unexpected(error_text(errno));
  int status = 0;
  pid_t reaped = -1;
  do {
    reaped = ::waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) {
    exit_ = status_of(status);
    return {};
  }
  const int error = errno;
  exit_ = ExitStatus{0, SIGKILL};
  return std::unexpected(error_text(error));
}

}  // namespace qv::tiktok_capture
