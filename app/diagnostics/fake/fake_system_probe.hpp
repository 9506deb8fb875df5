// diagnostics/fake/fake_system_probe.hpp - a system probe that answers set values, for tests.
//
// Each call also records the name of the thread it ran on, so a test can see that the facts were
// read on the blocking pool.
//
// Lives on: any thread; the recorded thread names are kept under a short lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/system_probe.hpp"

namespace qv::app::diagnostics {

class FakeSystemProbe final : public SystemProbe {
 public:
  std::optional<std::string> os_release_text = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
  std::optional<KernelFacts> kernel_facts = KernelFacts{"Linux", "6.1.0", "x86_64"};
  std::optional<std::string> web_engine = "2.42.5";
  std::optional<std::filesystem::path> chrome = std::filesystem::path("/usr/bin/google-chrome");

  [[nodiscard]] std::optional<std::string> os_release() override;
  [[nodiscard]] std::optional<KernelFacts> kernel() override;
  [[nodiscard]] std::optional<std::string> web_engine_version() override;
  [[nodiscard]] std::optional<std::filesystem::path> find_chrome() override;

  // The thread names of the calls so far, in call order.
  [[nodiscard]] std::vector<std::string> call_threads() const;

 private:
  void note_thread();

  mutable std::mutex mutex_;  // guards call_threads_ for one append or copy
  std::vector<std::string> call_threads_;
};

}  // namespace qv::app::diagnostics
