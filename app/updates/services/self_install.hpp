// updates/services/self_install.hpp - the agent's own installation, as the backend replaces it.
//
// `find` tells whether the running agent sits in an installation it can replace; `install_package`
// puts a verified package of a version in place and answers the new executable; `restart` asks the
// shell to end this agent and start that executable. Failures are the self-update layer's.
//
// Lives on: any thread; `find` and `install_package` block (the backend runs them on the blocking
// pool); `restart` returns at once.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "qv/updates_core/self_update_error.hpp"

namespace qv::app::updates {

class SelfInstall {
 public:
  virtual ~SelfInstall() = default;
  [[nodiscard]] virtual std::expected<void, updates_core::SelfUpdateError> find() = 0;
  [[nodiscard]] virtual std::expected<std::filesystem::path, updates_core::SelfUpdateError> install_package(
      std::string_view package, std::string_view version) = 0;
  virtual void restart(std::filesystem::path executable) = 0;
};

}  // namespace qv::app::updates
