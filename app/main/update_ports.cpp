// main/update_ports.cpp - capture, the agent state and the exit, for the update service.
#include "main/update_ports.hpp"

#include "capture/service/shutdown_capture.hpp"
#include "qv/log/log.hpp"
#include "qv/updates_core/install_package.hpp"
#include "qv/updates_core/installation.hpp"
#include "updates/services/exit.hpp"
#include "updates/services/policy.hpp"

namespace qv::app::main {
namespace {

constexpr log::Target kLog{"updates"};

}  // namespace

boost::asio::awaitable<updates::StoppedCapture> RegisteredCapturePort::stop() {
  // This local pointer shares ownership of the service, so it stays alive while the coroutine is
  // suspended in the shutdown below.
  const std::shared_ptr<capture::CaptureService> service = managed_->get<capture::CaptureService>();
  if (!service) co_return std::nullopt;
  // Read before the shutdown begins, so the answer describes the session that was running rather
  // than the state the stop leaves.
  updates::StoppedCapture running = service->running_request();
  auto stopping = capture::shutdown_capture(*service);
  co_await std::move(stopping);
  co_return running;
}

boost::asio::awaitable<void> RegisteredCapturePort::start(capture::StartCaptureRequest request) {
  const std::shared_ptr<capture::CaptureService> service = managed_->get<capture::CaptureService>();
  if (!service) co_return;
  auto starting = service->start(std::move(request));
  const auto started = co_await std::move(starting);
  // The failure ends here as a warning. The coroutine returns nothing, so the caller cannot tell a
  // failed start from a successful one.
  if (!started) kLog.warn("update.capture_resume_failed", {{"error", tiktok_capture::code_name(started.error().kind)}});
}

// Only reports whether an installation can be found; the location itself is dropped.
std::expected<void, updates_core::SelfUpdateError> InstalledAgent::find() {
  auto at = updates_core::find_installation(program_);
  if (!at) return std::unexpected(std::move(at.error()));
  return {};
}

std::expected<std::filesystem::path, updates_core::SelfUpdateError> InstalledAgent::install_package(
    std::string_view package, std::string_view version) {
  // Looked up again instead of kept from `find()`, so an install works on the layout as it is now
  // and does not need `find()` to have run first.
  auto at = updates_core::find_installation(program_);
  if (!at) return std::unexpected(std::move(at.error()));
  return updates_core::install_package(*at, package, version);
}

void UpdatePolicyListener::on_state(const server_state::AgentState& state, std::int64_t /*now_ms*/) {
  updates::on_update_policy(*service_, state.update_policy.min_supported_version, state.update_policy.latest_version);
}

void UpdatePolicyListener::on_unchanged(std::int64_t /*now_ms*/) { updates::on_state_unchanged(*service_); }

void UpdatesExitHook::spawn_exit_task() {
  std::shared_ptr<updates::UpdateService> service = managed_.get<updates::UpdateService>();
  if (!service) {
    exit_.request_exit(0);
    return;
  }
  // The task takes over the service pointer and keeps the service alive until it finishes. The
  // callback refers to the exit object itself, not to this hook, so the exit object must outlive
  // the task while the hook need not.
  runtime_.spawn(updates::run_exit_task(std::move(service), [&exit = exit_](int code) { exit.request_exit(code); }),
                 "updates.exit");
}

}  // namespace qv::app::main
