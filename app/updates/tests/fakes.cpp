// tests/fakes.cpp - the scripted outside of the update service.
#include "fakes.hpp"

#include <algorithm>
#include <chrono>

namespace qv::app::updates::testing {
namespace {

std::string mode_name(capture::CaptureMode mode) { return mode == capture::CaptureMode::Own ? "own" : "observer"; }

}  // namespace

void CallLog::add(std::string call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  changed_.notify_all();
}

std::vector<std::string> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

bool CallLog::wait_for(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kSafetyNet, [&] { return calls_.size() >= count; });
}

std::size_t CallLog::count(std::string_view call) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count(calls_, call));
}

boost::asio::awaitable<CheckResult> FakeBackend::check() {
  log.add("check");
  if (checks_held_) co_await check_gate_.wait();
  std::lock_guard lock(mutex_);
  co_return check_result_;
}

boost::asio::awaitable<StoppedCapture> FakeBackend::stop_capture() {
  log.add("stop");
  std::lock_guard lock(mutex_);
  co_return std::exchange(running_, std::nullopt);
}

boost::asio::awaitable<void> FakeBackend::resume_capture(capture::StartCaptureRequest request) {
  log.add("resume " + mode_name(request.mode) + " " + request.unique_id.value_or(""));
  co_return;
}

boost::asio::awaitable<std::expected<void, updates_core::UpdateFailure>> FakeBackend::install(std::string package,
                                                                                             std::string version) {
  static_cast<void>(package);
  log.add("install " + version);
  if (installs_held_) co_await install_gate_.wait();
  std::lock_guard lock(mutex_);
  co_return install_result_;
}

void FakeBackend::set_check(CheckResult result) {
  std::lock_guard lock(mutex_);
  check_result_ = std::move(result);
}

void FakeBackend::set_install(std::expected<void, updates_core::UpdateFailure> result) {
  std::lock_guard lock(mutex_);
  install_result_ = result;
}

void FakeBackend::set_running(StoppedCapture running) {
  std::lock_guard lock(mutex_);
  running_ = std::move(running);
}

boost::asio::awaitable<PolicyResult> FakePolicy::fetch() {
  log.add("fetch");
  const int now = ++in_flight;
  int most = most_in_flight.load();
  while (now > most && !most_in_flight.compare_exchange_weak(most, now)) {
  }
  if (held_) co_await gate_.wait();
  --in_flight;
  std::lock_guard lock(mutex_);
  co_return result_;
}

void FakePolicy::set(PolicyResult result) {
  std::lock_guard lock(mutex_);
  result_ = std::move(result);
}

boost::asio::awaitable<updates_core::AutoUpdateFlag> SilentFlag::auto_update() {
  co_await never_.wait();
  co_return updates_core::AutoUpdateFlag::On;
}

boost::asio::awaitable<StoppedCapture> FakeCapture::stop() {
  log.add("stop");
  co_return std::exchange(running, std::nullopt);
}

boost::asio::awaitable<void> FakeCapture::start(capture::StartCaptureRequest request) {
  log.add("start " + mode_name(request.mode));
  co_return;
}

std::expected<void, updates_core::SelfUpdateError> FakeInstallation::find() {
  log.add("find");
  return found;
}

std::expected<std::filesystem::path, updates_core::SelfUpdateError> FakeInstallation::install_package(
    std::string_view package, std::string_view version) {
  log.add("install " + std::string(version) + " " + std::to_string(package.size()));
  return installed;
}

void FakeInstallation::restart(std::filesystem::path executable) { log.add("restart " + executable.string()); }

void WaitableLog::write(const log::Record& record) {
  {
    std::lock_guard lock(mutex_);
    events_.write(record);
  }
  changed_.notify_all();
}

bool WaitableLog::wait_for(std::string_view key, std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kSafetyNet, [&] { return events_.count(key) >= count; });
}

}  // namespace qv::app::updates::testing
