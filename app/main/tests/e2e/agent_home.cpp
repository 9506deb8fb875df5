// tests/e2e/agent_home.cpp - the folder of one agent run and the variables that point at it.
#include "tests/e2e/agent_home.hpp"

#include <unistd.h>

namespace qv::app::main::e2e {

namespace fs = std::filesystem;

// Builds a folder tree keyed by the given name and the process id, and derives paths and variables
// from it. Clearing comes before creating, because an earlier process with the same id may have
// left files there. The data, config and cache folders are named for the agent but not created
// here.
AgentHome::AgentHome(const std::string& name)
    : root_(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
  fs::remove_all(root_);
  fs::create_directories(root_ / "home");
  fs::create_directories(root_ / "run");
}

AgentHome::~AgentHome() { fs::remove_all(root_); }

std::map<std::string, std::string> AgentHome::env(const std::string& api_base_url) const {
  return {{"HOME", (root_ / "home").string()},
          {"XDG_DATA_HOME", (root_ / "data").string()},
          {"XDG_CONFIG_HOME", (root_ / "config").string()},
          {"XDG_CACHE_HOME", (root_ / "cache").string()},
          {"QV_TEST_BRIDGE_FILE", bridge_file().string()},
          {"QV_API_BASE_URL", api_base_url}};
}

std::string AgentHome::no_session_bus() const { return "unix:path=" + (root_ / "run" / "no-bus").string(); }

}  // namespace qv::app::main::e2e
