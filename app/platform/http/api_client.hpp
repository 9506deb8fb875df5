// platform/http/api_client.hpp - the cloud API client every cloud call goes through.
//
// One `ApiClient` per process, built with the application state and copied into every service
// that calls the cloud; copies share everything: the base URL, two connection pools, the
// connectivity observer and the update-required listener. The main pool (connection time-out 5 s,
// overall 15 s) serves every request; the long pool (overall 120 s) serves `stream_get` and any
// request made with `RequestOptions{.long_transfer = true}`. Both send the User-Agent
// "Quorvane-Agent/" followed by the agent's version and honour the proxy variables of the
// environment (http_proxy, https_proxy, no_proxy). Transfers run on the runtime's blocking pool,
// never on a worker; connections are kept and reused per pool.
//
// The request routines are in json_request.hpp (`get_json`, `send_json`), conditional.hpp
// (`conditional_get`) and stream.hpp (`stream_get`).
//
// Lives on: any thread; the two slots sit behind a read-write lock, requests only copy the current
// handle out of them. The runtime given to `create` must outlive every copy of the client.
// Errors: qv::app::platform::PlatformError (HttpClient) from `create`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/platform_error.hpp"
#include "platform/http/connectivity_observer.hpp"
#include "qv/http/transfer.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::app::platform::http {

inline constexpr std::string_view kUserAgentPrefix = "Quorvane-Agent/";

using qv::http::PoolTimeouts;  // connect_timeout_ms, total_timeout_ms (the whole exchange)

struct ApiClientOptions {
  std::string base_url{};       // scheme and host, no trailing path: "https://api.example"
  std::string agent_version{};  // "0.1.44153"
  PoolTimeouts main_pool{5'000, 15'000};
  PoolTimeouts long_pool{5'000, 120'000};
};

// GET, POST, PUT, PATCH, DELETE; `method_name` gives "GET" ...
using qv::http::Method;
using qv::http::method_name;

struct RequestOptions {
  bool long_transfer = false;  // send on the long pool (120 s) instead of the main pool (15 s)
};

class ApiClient {
 public:
  struct Shared;

  // Builds both pools. Fails with PlatformError::HttpClient carrying the client library's text.
  [[nodiscard]] static std::expected<ApiClient, PlatformError> create(async::Runtime& runtime,
                                                                      ApiClientOptions options);

  [[nodiscard]] const std::string& base_url() const noexcept;
  [[nodiscard]] const std::string& user_agent() const noexcept;

  // Replaces the observer (shared by all copies); null removes it.
  void set_connectivity_observer(std::shared_ptr<ConnectivityObserver> observer);
  // Replaces the update-required listener (shared by all copies); an empty function removes it.
  void set_update_required_listener(UpdateRequiredListener listener);

  // The shared state, for the request routines of this module.
  [[nodiscard]] const std::shared_ptr<Shared>& shared() const noexcept { return shared_; }

 private:
  explicit ApiClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

}  // namespace qv::app::platform::http
