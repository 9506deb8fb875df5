// qv/testing/keyring_session.hpp - a private session bus with a real, unlocked keyring daemon.
//
// `KeyringSession::start` starts `dbus-run-session` (the bus lives as long as the session object)
// and, on that bus, `gnome-keyring-daemon --foreground --unlock --components=secrets` with its
// keyrings under `home` (HOME, XDG_DATA_HOME = home/data, XDG_RUNTIME_DIR = home/run), unlocked
// with a test password, and waits until the daemon owns the Secret Service's bus name. Programs
// that get `bus_address()` as DBUS_SESSION_BUS_ADDRESS store and read secrets in that keyring
// and never reach the keyring of the user running the tests. The destructor ends the daemon and
// the bus. Every wait is bounded (10 s).
//
// Lives on: the test's thread.
// Errors: `start` answers a text saying which step did not come up.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::testing {

class KeyringSession {
 public:
  [[nodiscard]] static std::expected<std::unique_ptr<KeyringSession>, std::string> start(
      const std::filesystem::path& home);
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;
  ~KeyringSession();

  [[nodiscard]] const std::string& bus_address() const { return bus_address_; }

  struct Child {
    pid_t pid = -1;
    int stdin_fd = -1;
    int stdout_fd = -1;
  };

 private:
  KeyringSession() = default;

  Child bus_;
  Child keyring_;
  std::string bus_address_;
};

}  // namespace qv::testing
