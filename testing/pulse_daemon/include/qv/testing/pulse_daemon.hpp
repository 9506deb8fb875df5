// qv/testing/pulse_daemon.hpp - a PulseAudio daemon of the test's own, and the tools around it.
//
// The daemon runs in a private runtime folder (no autospawn, no pid file, no shared memory) with
// one null sink, "qvtest" at 48 kHz stereo float, as its default sink; it listens on a socket in
// that folder and is stopped by the destructor. The user's own sound server is never touched.
// As root the daemon warns and still runs for this user.
// Lives on: the test's thread.
#pragma once

#include "qv/testing/temp_folder.hpp"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::testing {

// A child process with extra environment, its standard output going to a file.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
               const std::string& stdout_path = "/dev/null");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool running() const { return pid_ > 0; }
  // Waits for the child to end by itself.
  void wait();
  // Ends the child (SIGTERM) and waits for it.
  void stop();

 private:
  pid_t pid_ = -1;
};

class PulseDaemon {
 public:
  // Starts the daemon and waits (at most 10 s) until its socket accepts connections; `ready()`
  // tells whether it did.
  PulseDaemon();

  [[nodiscard]] static bool available();  // pulseaudio, pactl and parec are installed
  [[nodiscard]] bool ready() const { return ready_; }
  // "unix:<socket>", as PulseAudio clients name the server.
  [[nodiscard]] std::string server() const { return "unix:" + socket_; }
  [[nodiscard]] const std::vector<std::string>& environment() const { return env_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }

  // Runs pactl against the daemon; returns what it printed.
  std::string pactl(const std::vector<std::string>& args);
  // Starts parec recording `source` as mono signed 16-bit at `rate_hz` into `path`.
  [[nodiscard]] ChildProcess record(const std::string& source, unsigned rate_hz, const std::filesystem::path& path);

 private:
  TempFolder folder_{"qv-pulse-"};
  std::string socket_;
  std::vector<std::string> env_;
  ChildProcess daemon_;
  bool ready_ = false;
};

}  // namespace qv::testing
