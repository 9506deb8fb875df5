// diagnostics/system_probe.hpp - the port through which system facts are read from the machine.
//
// `LinuxSystemProbe` (linux/linux_system_probe.hpp) reads the os-release file and uname(2);
// `FakeSystemProbe` (fake/fake_system_probe.hpp) answers set values. The web engine's version
// and Chrome discovery belong to the shell and to live capture; the probe asks them through the
// functions it is given.
//
// Lives on: the blocking pool. Every call may block on the file system; none throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::app::diagnostics {

// What uname(2) reports.
struct KernelFacts {
  std::string sysname;  // "Linux"
  std::string release;  // "6.1.0-18-amd64"
  std::string machine;  // "x86_64"
};

class SystemProbe {
 public:
  virtual ~SystemProbe() = default;

  // The text of the os-release file; nullopt when none can be read.
  [[nodiscard]] virtual std::optional<std::string> os_release() = 0;
  // nullopt when the call fails.
  [[nodiscard]] virtual std::optional<KernelFacts> kernel() = 0;
  // The version of the engine behind the web view; nullopt when unknown.
  [[nodiscard]] virtual std::optional<std::string> web_engine_version() = 0;
  // The Chrome executable that live capture would start; nullopt when none is found.
  [[nodiscard]] virtual std::optional<std::filesystem::path> find_chrome() = 0;
};

}  // namespace qv::app::diagnostics
