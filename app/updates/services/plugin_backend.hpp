// updates/services/plugin_backend.hpp - asking the release endpoint whether a newer agent exists.
//
// `check` GETs "<cloud>/v1/agent/releases/linux/x86_64/<running version>" with the User-Agent
// "Quorvane-Agent/<version>" and a 30 s limit on the whole request, following no redirect. 204 is
// "nothing newer"; 200 carries the release document (updates-core's `read_release_document`);
// any other answer means no valid release document could be fetched. Each failure is logged once
// by `map_plugin_error`: signature ERROR "update.verify_failed", unsupported platform INFO
// "update.unsupported_platform", network and server WARN "update.plugin_error", each {error}.
// A release found is kept in the pending-update slot for the later install.
//
// Lives on: any thread; the request runs on the runtime's blocking pool.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"
#include "qv/updates_core/release_document.hpp"

namespace qv::app::updates {

using CheckResult = std::expected<std::optional<updates_core::ReleaseInfo>, updates_core::UpdateFailure>;

class UpdaterBackend {
 public:
  virtual ~UpdaterBackend() = default;
  [[nodiscard]] virtual boost::asio::awaitable<CheckResult> check() = 0;
};

// Logs the failure as its reason wants and gives the reason.
updates_core::UpdateFailure map_plugin_error(const updates_core::CheckFailure& failure);

class ReleaseEndpointBackend final : public UpdaterBackend {
 public:
  // `endpoint_url`: the cloud base followed by the endpoint path, placeholders filled in.
  ReleaseEndpointBackend(async::Runtime& runtime, std::shared_ptr<http::HandlePool> client, std::string endpoint_url,
                         updates_core::Version running)
      : runtime_(runtime), client_(std::move(client)), endpoint_url_(std::move(endpoint_url)), running_(running) {}

  [[nodiscard]] boost::asio::awaitable<CheckResult> check() override;
  // The release of the last check that found one.
  [[nodiscard]] std::optional<updates_core::ReleaseInfo> pending_update() const;

 private:
  async::Runtime& runtime_;
  std::shared_ptr<http::HandlePool> client_;
  std::string endpoint_url_;
  updates_core::Version running_;
  mutable std::mutex mutex_;
  std::optional<updates_core::ReleaseInfo> pending_;  // guarded by mutex_
};

// The endpoint path with its placeholders filled for this build.
[[nodiscard]] std::string release_endpoint_path(std::string_view current_version);

}  // namespace qv::app::updates
