// updates/services/release_check.hpp - asking the release endpoint whether a newer agent exists.
//
// `check` GETs "<cloud>/v1/agent/releases/linux/x86_64/<running version>" with the User-Agent
// "Quorvane-Agent/<version>" and a 30 s limit on the whole request, following no redirect. 204 is
// "nothing newer"; 200 carries the release document (updates-core's `read_release_document`);
// any other answer means no valid release document could be fetched. Each failure is logged once
// by `map_plugin_error`. A release found is kept in the pending-update slot for the later install;
// a check that finds nothing newer, or fails, leaves the slot as it was.
//
// Lives on: any thread; the request runs on the runtime's blocking pool.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"
#include "qv/updates_core/version.hpp"
#include "updates/services/plugin_backend.hpp"

namespace qv::app::updates {

class ReleaseEndpointCheck {
 public:
  // `endpoint_url`: the cloud base followed by the endpoint path, placeholders filled in.
  ReleaseEndpointCheck(async::Runtime& runtime, std::shared_ptr<http::HandlePool> client, std::string endpoint_url,
                       updates_core::Version running)
      : runtime_(runtime), client_(std::move(client)), endpoint_url_(std::move(endpoint_url)), running_(running) {}

  [[nodiscard]] boost::asio::awaitable<CheckResult> check();
  // The release of the last check that found one.
  [[nodiscard]] std::optional<updates_core::ReleaseInfo> pending_update() const;

 private:
  async::Runtime& runtime_;
  std::shared_ptr<http::HandlePool> client_;
  std::string endpoint_url_;
  updates_core::Version running_;
  mutable std::mutex mutex_;  // guards pending_ for a copy or a replacement
  std::optional<updates_core::ReleaseInfo> pending_;
};

// The endpoint path with its placeholders filled for this build.
[[nodiscard]] std::string release_endpoint_path(std::string_view current_version);

}  // namespace qv::app::updates
