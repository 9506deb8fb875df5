// diagnostics/linux/linux_system_probe.hpp - system facts of a Linux machine.
//
// Reads "/etc/os-release" (then "/usr/lib/os-release", where distributions keep the original)
// and uname(2). The web engine's version and Chrome discovery are asked through the functions
// given; a missing function answers nullopt.
//
// Lives on: the blocking pool (each call reads files or asks the kernel); immutable after construction.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/system_probe.hpp"

namespace qv::app::diagnostics {

class LinuxSystemProbe final : public SystemProbe {
 public:
  using ChromeFinder = std::function<std::optional<std::filesystem::path>()>;
  using WebEngineVersion = std::function<std::optional<std::string>()>;

  LinuxSystemProbe(ChromeFinder find_chrome, WebEngineVersion web_engine_version);
  // The same with other os-release candidates, first readable one wins (for tests).
  LinuxSystemProbe(ChromeFinder find_chrome, WebEngineVersion web_engine_version,
                   std::vector<std::filesystem::path> os_release_files);

  [[nodiscard]] std::optional<std::string> os_release() override;
  [[nodiscard]] std::optional<KernelFacts> kernel() override;
  [[nodiscard]] std::optional<std::string> web_engine_version() override;
  [[nodiscard]] std::optional<std::filesystem::path> find_chrome() override;

 private:
  ChromeFinder find_chrome_;
  WebEngineVersion web_engine_version_;
  std::vector<std::filesystem::path> os_release_files_;
};

}  // namespace qv::app::diagnostics
