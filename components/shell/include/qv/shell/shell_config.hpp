// qv/shell/shell_config.hpp - what the shell must know before its main loop starts.
//
// Lives on: any thread (plain values); the asset provider is shared read-only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qv/shell/asset_provider.hpp"
#include "qv/shell/image.hpp"
#include "qv/shell/window_state.hpp"

namespace qv::shell {

struct AppIdentity {
  std::string product_name;  // "Quorvane"
  std::string identifier;    // "com.quorvane.agent"; also names the single-instance lock
  std::string version;       // "0.1.44153"
};

struct ShellConfig {
  AppIdentity identity;
  WindowSpec main_window;
  // The main window's icon; an empty image leaves the desktop's default.
  RgbaImage window_icon;
  // Sent as "Content-Security-Policy" with every HTML page of the application's own origin.
  std::string content_security_policy;
  std::shared_ptr<const AssetProvider> assets;
  // URL schemes handed to the program ("quorvane"): arguments that begin with one of them and ":"
  // are deep links.
  std::vector<std::string> deep_link_schemes;
  // The process's argument list, program path first.
  std::vector<std::string> args;
  // A later launch hands its arguments to the running instance and ends.
  bool single_instance = true;
  // Which launches of the application count as one instance besides its identifier and the user:
  // the agent gives its data folder, so agents that keep their data apart (tests in temporary
  // homes) never hand over to each other, while every launch of one user's agent still does.
  std::string instance_scope;
};

}  // namespace qv::shell
