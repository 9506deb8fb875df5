// tests/fakes.hpp - what lies outside the update service, as the tests script it: the backend, the
// policy source, the flag that never answers, live capture, the agent's installation, and a log
// that a test can wait on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "qv/async/notify.hpp"
#include "qv/log/capture_sink.hpp"
#include "updates/services/capture_port.hpp"
#include "updates/services/flag_source.hpp"
#include "updates/services/plugin_backend.hpp"
#include "updates/services/policy_source.hpp"
#include "updates/services/self_install.hpp"

namespace qv::app::updates::testing {

// How long the fakes' and the fixture's waits last before a test fails.
inline constexpr auto kSafetyNet = std::chrono::seconds(10);

// What a fake was asked, in order, with a wait for the next entries (10 s safety net).
class CallLog {
 public:
  void add(std::string call);
  [[nodiscard]] std::vector<std::string> calls() const;
  [[nodiscard]] bool wait_for(std::size_t count) const;
  [[nodiscard]] std::size_t count(std::string_view call) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> calls_;
};

// Answers each check with `check_result`; `hold_checks` / `hold_installs` keep checks or installs
// waiting until `release_*`. Records "check", "stop", "install <version>", "resume <mode>".
class FakeBackend final : public UpdaterBackend {
 public:
  boost::asio::awaitable<CheckResult> check() override;
  boost::asio::awaitable<StoppedCapture> stop_capture() override;
  boost::asio::awaitable<void> resume_capture(capture::StartCaptureRequest request) override;
  boost::asio::awaitable<std::expected<void, updates_core::UpdateFailure>> install(std::string package,
                                                                                  std::string version) override;

  void set_check(CheckResult result);
  void set_install(std::expected<void, updates_core::UpdateFailure> result);
  // The capture running when the next stop comes.
  void set_running(StoppedCapture running);
  void hold_checks() { checks_held_ = true; }
  void release_check() {
    checks_held_ = false;
    check_gate_.notify();
  }
  void hold_installs() { installs_held_ = true; }
  void release_install() {
    installs_held_ = false;
    install_gate_.notify();
  }

  CallLog log;

 private:
  std::mutex mutex_;  // guards the three answers
  CheckResult check_result_ = std::optional<updates_core::ReleaseInfo>{};
  std::expected<void, updates_core::UpdateFailure> install_result_;
  StoppedCapture running_;
  std::atomic<bool> checks_held_ = false;
  std::atomic<bool> installs_held_ = false;
  async::Notify check_gate_;
  async::Notify install_gate_;
};

// Answers each fetch with `result`; `hold` keeps fetches waiting until `release`. Counts the
// fetches and the most that ran at once.
class FakePolicy final : public PolicySource {
 public:
  boost::asio::awaitable<PolicyResult> fetch() override;
  void set(PolicyResult result);
  void hold() { held_ = true; }
  void release() { gate_.notify(); }

  CallLog log;
  std::atomic<int> in_flight = 0;
  std::atomic<int> most_in_flight = 0;

 private:
  std::mutex mutex_;  // guards result_
  PolicyResult result_ = std::unexpected(updates_core::UpdateFailure::Network);
  std::atomic<bool> held_ = false;
  async::Notify gate_;
};

// A flag read that never answers.
class SilentFlag final : public FlagSource {
 public:
  boost::asio::awaitable<updates_core::AutoUpdateFlag> auto_update() override;

 private:
  async::Notify never_;
};

// Live capture: `running` is what the next stop reports; records "stop" and "start <mode>".
class FakeCapture final : public CapturePort {
 public:
  boost::asio::awaitable<StoppedCapture> stop() override;
  boost::asio::awaitable<void> start(capture::StartCaptureRequest request) override;

  StoppedCapture running;
  CallLog log;
};

// The agent's installation: `find` answers `found`, `install_package` answers `installed` and
// records "install <version> <bytes>", `restart` records "restart <executable>".
class FakeInstallation final : public SelfInstall {
 public:
  std::expected<void, updates_core::SelfUpdateError> find() override;
  std::expected<std::filesystem::path, updates_core::SelfUpdateError> install_package(
      std::string_view package, std::string_view version) override;
  void restart(std::filesystem::path executable) override;

  std::expected<void, updates_core::SelfUpdateError> found;
  std::expected<std::filesystem::path, updates_core::SelfUpdateError> installed = std::filesystem::path("/opt/qv/next/bin");
  CallLog log;
};

// The process log for the test's lifetime, with a wait for an event (10 s safety net).
class WaitableLog final : public log::Sink {
 public:
  void write(const log::Record& record) override;
  [[nodiscard]] bool wait_for(std::string_view key, std::size_t count = 1);
  [[nodiscard]] std::size_t count(std::string_view key) const { return events_.count(key); }
  [[nodiscard]] std::vector<log::CapturedEvent> with_key(std::string_view key) const {
    return events_.events_with_key(key);
  }

 private:
  log::CaptureSink events_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace qv::app::updates::testing
