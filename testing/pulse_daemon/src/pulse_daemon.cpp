// qv/testing/pulse_daemon.cpp - starting a private PulseAudio daemon and its client tools.
#include "qv/testing/pulse_daemon.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

// Runs a private PulseAudio server as a child process, and client tools against it. PulseDaemon
// derives the socket path and environment from its folder, starts the server with them and polls
// the socket until it answers or the time is up; pactl and record then use the same address and
// environment. ChildProcess owns one pid and ends that process in its destructor. As daemon_ is
// declared after folder_, the server is stopped before the folder object is destroyed.
extern char** environ;

namespace qv::testing {
namespace {

bool can_connect(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and its last byte is left alone, so the path stays terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  // A socket file alone proves little; connecting works only once a server listens on it.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string folders(path);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty entries are skipped: "/bin::/opt" tries /bin and /opt.
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::vector<std::string> daemon_environment(const std::filesystem::path& folder) {
  // HOME points into the folder too, which keeps the user's own PulseAudio settings out of reach.
  return {"XDG_RUNTIME_DIR=" + folder.string(), "PULSE_RUNTIME_PATH=" + (folder / "pulse").string(),
          "HOME=" + folder.string(), "PULSE_STATE_PATH=" + (folder / "state").string()};
}

std::vector<std::string> daemon_arguments(const std::string& socket) {
  // With -n the default startup script is not loaded, so only the two modules named here are. The
  // idle time of -1 keeps the server up while no client is connected.
  return {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
          "--disable-shm=yes", "--log-target=stderr", "--log-level=error",
          "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
          "-L", "module-null-sink sink_name=qvtest rate=48000 channels=2 format=float32le"};
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                           const std::string& stdout_path) {
  // The extra entries stand before the inherited ones, so a lookup that takes the first match, as
  // getenv commonly does, finds them.
  std::vector<std::string> env_text(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  // Pointers are taken only after env_text is complete, because growing it could move the strings.
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // After a failed spawn the pid's value is unspecified, so it is set to the one that running()
  // and stop() treat as no child.
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { stop(); }

void ChildProcess::wait() {
  if (pid_ <= 0) return;
  int status = 0;
  waitpid(pid_, &status, 0);
  // Once collected, the number may be given to another process; forgetting it turns later stop()
  // calls, the destructor's included, into no-ops.
  pid_ = -1;
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  wait();
}

PulseDaemon::PulseDaemon()
    : socket_((folder_ / "native").string()),
      env_(daemon_environment(folder_.path())),
      daemon_(daemon_arguments(socket_), env_) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // running() tells only that the spawn worked and the child was not yet waited for, so a server
  // that exits early is noticed by the deadline.
  while (daemon_.running() && std::chrono::steady_clock::now() < deadline) {
    if (can_connect(socket_)) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool PulseDaemon::available() { return on_path("pulseaudio") && on_path("pactl") && on_path("parec"); }

std::string PulseDaemon::pactl(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"pactl", "--server=" + server()};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto out = folder_ / "pactl.out";
  // Waiting first means the output is complete when it is read; the file is truncated on each
  // call.
  ChildProcess(argv, env_, out.string()).wait();
  std::ifstream in(out);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess PulseDaemon::record(const std::string& source, unsigned rate_hz, const std::filesystem::path& path) {
  // Built directly in the caller's object, as ChildProcess can be neither copied nor moved.
  // Recording goes on until that object is stopped or destroyed.
  return ChildProcess({"parec", "--server=" + server(), "-d", source, "--format=s16le",
                       "--rate=" + std::to_string(rate_hz), "--channels=1", "--raw", "--latency-msec=20"},
                      env_, path.string());
}

}  // namespace qv::testing
