// tests/e2e/agent_home.hpp - a fresh folder for one agent run: its HOME, XDG folders and test bridge.
//
// `AgentHome` empties "<temp>/<name>-<pid>" when it is made, creates "home" and "run" in it and
// removes the folder when it goes away. `env` holds the variables that point the agent at the
// folder, at its test bridge file and at the cloud; a test adds its own to them.
//
// Lives on: the test's thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qv::app::main::e2e {

class AgentHome {
 public:
  explicit AgentHome(const std::string& name);
  AgentHome(const AgentHome&) = delete;
  AgentHome& operator=(const AgentHome&) = delete;
  ~AgentHome();

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path bridge_file() const { return root_ / "run" / "bridge.json"; }
  // HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, QV_TEST_BRIDGE_FILE and QV_API_BASE_URL.
  [[nodiscard]] std::map<std::string, std::string> env(const std::string& api_base_url) const;
  // A session bus address inside the folder that nothing listens at: the agent's keyring calls
  // fail at once and never reach the keyring of the user running the tests.
  [[nodiscard]] std::string no_session_bus() const;

 private:
  std::filesystem::path root_;
};

}  // namespace qv::app::main::e2e
