// platform/http/client_state.hpp - what all copies of an ApiClient share, and the steps every
// request routine takes: building the request, running it, and reporting its outcome.
//
// Internal to platform/http.
//
// Lives on: any thread; `slots_mutex` guards the observer and the listener, which requests copy
// out under the read lock and call after releasing it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/http/api_client.hpp"
#include "platform/http/api_error.hpp"
#include "platform/http/curl_transfer.hpp"
#include "platform/http/json_request.hpp"
#include "qv/log/log.hpp"

namespace qv::app::platform::http {

inline constexpr log::Target kHttpLog{"platform.http"};

struct ApiClient::Shared {
  async::Runtime* runtime = nullptr;
  std::string base_url;
  std::string user_agent;
  std::unique_ptr<detail::HandlePool> main_pool;
  std::unique_ptr<detail::HandlePool> long_pool;

  mutable std::shared_mutex slots_mutex;
  std::shared_ptr<ConnectivityObserver> observer;
  std::shared_ptr<const UpdateRequiredListener> update_required;
};

namespace detail {

struct Prepared {
  std::string request_id;
  Transfer transfer;
  HandlePool* pool = nullptr;
};

struct Received {
  ReceivedHead head;
  std::string body;
};

// A new request id, the URL and the headers in their fixed order: X-Request-Id, Accept,
// Accept-Language, Authorization, If-None-Match, Content-Type.
[[nodiscard]] Prepared prepare(const ApiClient::Shared& shared, const Outgoing& request, std::string_view accept,
                               const std::optional<std::string>& if_none_match);

// Runs the transfer on the blocking pool and collects the whole answer. Aborting the awaiting task
// stops the transfer and throws operation_aborted.
[[nodiscard]] boost::asio::awaitable<std::expected<Received, TransportFailure>> run_collected(
    const ApiClient::Shared& shared, const Prepared& prepared);

// `run_collected`, then the reports every routine makes: no answer logs "http.request_failed"
// (warn) {request_id, path} unless it broke off while the body arrived, and is the network error;
// an answer's status goes to the observer and a 426 body to the update-required listener.
[[nodiscard]] boost::asio::awaitable<std::expected<Received, ApiError>> run_reported(const ApiClient::Shared& shared,
                                                                                    const Prepared& prepared,
                                                                                    const std::string& path);

// ApiError::Network with `text`, reported to the observer as a failure.
[[nodiscard]] ApiError network_error(const ApiClient::Shared& shared, std::string text);
// 5xx reports a failure "http <status>", every other status a success.
void observe_status(const ApiClient::Shared& shared, std::uint16_t status);
// Hands the body of a 426 answer to the listener.
void check_upgrade_required(const ApiClient::Shared& shared, std::uint16_t status, std::string_view body);

}  // namespace detail
}  // namespace qv::app::platform::http
