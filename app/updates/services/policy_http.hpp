// updates/services/policy_http.hpp - the update policy read from "/v1/agent/update-policy".
//
// One GET of the cloud base followed by the path, without the user's session, on a client of its
// own (User-Agent "Quorvane-Agent/<version>", 30 s for the whole request). A request that cannot be
// sent logs INFO "update.policy_failed" {error} and fails `network`; any status but 200 logs INFO
// "update.policy_failed" {status} and fails `server`; an unreadable 200 body fails `server`.
//
// Lives on: any thread; the request runs on the runtime's blocking pool.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"
#include "updates/services/policy_source.hpp"

namespace qv::app::updates {

inline constexpr std::string_view kPolicyPath = "/v1/agent/update-policy";

class HttpPolicySource final : public PolicySource {
 public:
  // `url`: the cloud base followed by `kPolicyPath`.
  HttpPolicySource(async::Runtime& runtime, std::shared_ptr<http::HandlePool> client, std::string url)
      : runtime_(runtime), client_(std::move(client)), url_(std::move(url)) {}

  [[nodiscard]] boost::asio::awaitable<PolicyResult> fetch() override;

 private:
  async::Runtime& runtime_;
  std::shared_ptr<http::HandlePool> client_;
  std::string url_;
};

}  // namespace qv::app::updates
