// updates/services/policy_http.cpp - the policy request.
#include "updates/services/policy_http.hpp"

#include "qv/json/json.hpp"
#include "qv/log/log.hpp"
#include "updates/services/small_get.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::UpdateFailure;

}  // namespace

boost::asio::awaitable<PolicyResult> HttpPolicySource::fetch() {
  auto getting = json_get(runtime_, client_, url_, {});
  const std::expected<SmallAnswer, std::string> answer = co_await std::move(getting);
  if (!answer) {
    kLog.info("update.policy_failed", {{"error", answer.error()}});
    co_return std::unexpected(UpdateFailure::Network);
  }
  if (answer->head.status != 200) {
    kLog.info("update.policy_failed", {{"status", answer->head.status}});
    co_return std::unexpected(UpdateFailure::Server);
  }
  if (answer->too_large) co_return std::unexpected(UpdateFailure::Server);
  auto body = json::read_text<PolicyBody>(answer->body);
  if (!body) co_return std::unexpected(UpdateFailure::Server);
  co_return std::move(*body);
}

}  // namespace qv::app::updates
