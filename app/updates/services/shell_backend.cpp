// updates/services/shell_backend.cpp - check, capture stop and resume, and the version-keyed install.
#include "updates/services/shell_backend.hpp"

#include "qv/log/log.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::UpdateFailure;

}  // namespace

boost::asio::awaitable<CheckResult> ShellUpdaterBackend::check() {
  auto finding = runtime_.run_blocking([installation = parts_.installation] { return installation->find(); });
  const std::expected<void, updates_core::SelfUpdateError> found = co_await std::move(finding);
  if (!found) co_return std::unexpected(map_plugin_error(found.error()));
  auto asking = parts_.check->check();
  co_return co_await std::move(asking);
}

boost::asio::awaitable<StoppedCapture> ShellUpdaterBackend::stop_capture() {
  auto stopping = parts_.capture->stop();
  co_return co_await std::move(stopping);
}

boost::asio::awaitable<void> ShellUpdaterBackend::resume_capture(capture::StartCaptureRequest request) {
  auto starting = parts_.capture->start(std::move(request));
  co_await std::move(starting);
}

boost::asio::awaitable<std::expected<void, UpdateFailure>> ShellUpdaterBackend::install(std::string package,
                                                                                       std::string version) {
  const std::optional<updates_core::ReleaseInfo> checked = parts_.check->pending_update();
  if (!checked) co_return std::unexpected(UpdateFailure::Server);
  if (checked->version != version) {
    kLog.warn("update.install_refused", {{"version", version}, {"checked", checked->version}});
    co_return std::unexpected(UpdateFailure::Server);
  }
  auto placing = runtime_.run_blocking([installation = parts_.installation, package = std::move(package), version] {
    return installation->install_package(package, version);
  });
  std::expected<std::filesystem::path, updates_core::SelfUpdateError> executable = co_await std::move(placing);
  if (!executable) co_return std::unexpected(map_plugin_error(executable.error()));
  kLog.info("update.installing", {{"from", parts_.current_version}, {"to", version}});
  parts_.installation->restart(std::move(*executable));
  co_return std::expected<void, UpdateFailure>{};
}

}  // namespace qv::app::updates
