// tests/e2e/agent_process.cpp - posix_spawn, a deadline on waitpid, inotify for files.
#include "tests/e2e/agent_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// Starts a program in a process group of its own, waits with a deadline for its end or for a
// change in a folder, and reaps it. The child's pid doubles as the group's id. Reaping sets `pid_`
// to -1, after which signals, waits and kills do nothing, while `group_` stays so that
// `group_alive` can still look for programs left behind. The folder waits share no state with the
// process object.
extern char** environ;

namespace qv::app::main::e2e {
namespace {

using Clock = std::chrono::steady_clock;  // deadlines of the file wait

int remaining_ms(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  // A negative timeout would make poll wait without end, so a passed deadline gives 0.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::filesystem::path agent_program() {
  const char* program = std::getenv("QV_AGENT_PROGRAM");
  return program != nullptr ? std::filesystem::path(program) : std::filesystem::path("quorvane-agent");
}

AgentProcess AgentProcess::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    // Names given in `env` are skipped here and appended below, so the child does not get both the
    // inherited and the given value.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || env.contains(name)) continue;
    entries.push_back(text);
  }
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers lead into the strings of `entries`, so they are taken after the last push_back:
  // growth of the vector could move the strings.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 stands for the child's own pid, which keeps a kill of the group away from the test
  // process.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  return AgentProcess(pid);
}

// Only while the agent is not reaped: until then its pid, and so the group's id, cannot be reused.
AgentProcess::~AgentProcess() { kill_group(); }

void AgentProcess::kill_group() {
  if (pid_ <= 0) return;
  ::kill(-group_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void AgentProcess::send_signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

// Signal 0 delivers nothing and tells whether the group has a member. An unreaped agent is still
// one.
bool AgentProcess::group_alive() const { return group_ > 0 && ::kill(-group_, 0) == 0; }

std::optional<int> AgentProcess::wait_exit(std::chrono::milliseconds deadline) {
  if (pid_ <= 0) return std::nullopt;
  // A pidfd turns readable when the process ends, which gives the wait a deadline that waitpid
  // lacks.
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (handle < 0) return std::nullopt;
  pollfd descriptor{handle, POLLIN, 0};
  const int ready = ::poll(&descriptor, 1, static_cast<int>(deadline.count()));
  ::close(handle);
  // After a timeout `pid_` is kept, so the caller can wait again and the destructor still kills
  // the group.
  if (ready <= 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

bool wait_in_folder(const std::filesystem::path& folder, const std::function<bool()>& check,
                    std::chrono::milliseconds deadline) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
  const Clock::time_point end = Clock::now() + deadline;
  // The watch is set before this first check, so a change between the two is queued and not
  // missed.
  bool found = check();
  while (!found && remaining_ms(end) > 0) {
    pollfd descriptor{watch, POLLIN, 0};
    if (::poll(&descriptor, 1, remaining_ms(end)) <= 0) break;
    char buffer[4096];
    // The events are read to empty the queue; their content does not matter because `check` looks
    // for itself.
    static_cast<void>(::read(watch, buffer, sizeof buffer));
    found = check();
  }
  ::close(watch);
  return found;
}

bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds deadline) {
  return wait_in_folder(
      file.parent_path(),
      [&] {
        std::error_code error;
        return std::filesystem::exists(file, error) && std::filesystem::file_size(file, error) > 0;
      },
      deadline);
}

}  // namespace qv::app::main::e2e
