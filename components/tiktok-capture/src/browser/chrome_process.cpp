// qv/tiktok_capture/browser/chrome_process.cpp - fork and exec, waitpid and SIGKILL for the Chrome child.
#include "qv/tiktok_capture/browser/chrome_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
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

// Points `target` (0, 1 or 2) at the null device. Runs in the forked child: system calls only.
bool null_device_on(int target) {
  const int fd = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
  if (fd < 0) return false;
  if (fd == target) return true;
  const bool moved = ::dup2(fd, target) == target;
  ::close(fd);
  return moved;
}

// The forked child up to exec; on any failure its errno goes to `report` and it exits. Only
// async-signal-safe calls: the agent has other threads, whose locks may be held at the fork.
[[noreturn]] void run_child(const char* path, char* const* argv, pid_t agent, int report, const sigset_t& old_mask) {
  // Chrome ends with the thread that forks it (a runtime worker, which lives as long as the
  // agent), also when the agent is killed. SIGTERM lets Chrome close its profile cleanly.
  bool ready = ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() == agent && ::setpgid(0, 0) == 0;
  if (ready && report <= 2) {
    report = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
    ready = report >= 0;
  }
  for (int fd = 0; fd <= 2 && ready; ++fd) ready = null_device_on(fd);
  // Sockets and files the agent opened without close-on-exec (Asio's accepted sockets among them)
  // must not live on in Chrome: a listening port would stay taken after the agent closed it. The
  // report pipe goes to 3, closed by the exec itself.
  if (ready && report != 3) {
    ready = ::dup3(report, 3, O_CLOEXEC) == 3;
    if (ready) report = 3;
  }
  if (ready) ready = ::syscall(SYS_close_range, 4U, ~0U, 0U) == 0;
  if (ready) {
    for (int number = 1; number < NSIG; ++number) {
      if (number != SIGKILL && number != SIGSTOP) ::signal(number, SIG_DFL);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::execve(path, argv, environ);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::string ExitStatus::text() const {
  if (signal != 0) return "señal " + std::to_string(signal);
  return "código de salida " + std::to_string(code);
}

std::expected<ChromeProcess, std::string> ChromeProcess::spawn(const std::filesystem::path& program,
                                                               const std::vector<std::string>& arguments) {
  const std::string path = program.string();
  std::vector<std::string> owned;
  owned.reserve(arguments.size() + 1);
  owned.push_back(path);
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& argument : owned) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The child writes its errno here when it cannot exec; the exec closes it otherwise.
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(error_text(errno));
  // No signal handler of the agent may run in the child before its exec.
  sigset_t all;
  sigset_t old_mask;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old_mask);
  const pid_t agent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    run_child(path.c_str(), argv.data(), agent, report[1], old_mask);
  }
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return std::unexpected(error_text(fork_error));
  }
  // Returns once the child has run exec (end of file) or failed before it (its errno).
  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(error_text(child_error));
  }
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
