// qv/roblox_uplink/transport.hpp - sending one batch to the cloud's events endpoint.
//
// `UplinkTransport::post` answers every HTTP status as a reply, with the whole body, and a
// `NetworkError` only when no answer came (connect, send, receive, the 5 s and 15 s timeouts, or a
// token that is not a valid header value). It never retries: the worker decides. The HTTP
// transport POSTs to the API base + "/v1/agent/roblox/events" on a libcurl handle pool with the
// agent's User-Agent, "Authorization: Bearer <token>", a new version-7 "X-Request-Id" on every
// call, and "Content-Type: application/json"; the body goes out exactly as built. The token is
// never logged.
//
// Lives on: any thread; the HTTP transport runs each exchange on the runtime's blocking pool.
// Errors: NetworkError from `post`; qv::roblox_uplink::UplinkError (HttpClient) from
// `make_http_transport`.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/roblox_uplink/error.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::roblox_uplink {

inline constexpr std::string_view kEventsPath = "/v1/agent/roblox/events";

struct TransportReply {
  std::uint16_t status = 0;
  std::string body;

  friend bool operator==(const TransportReply&, const TransportReply&) = default;
};

struct NetworkError {
  std::string text;

  // "falla de red: " and the text.
  [[nodiscard]] std::string message() const;
};

class UplinkTransport {
 public:
  virtual ~UplinkTransport() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<TransportReply, NetworkError>> post(std::string body,
                                                                                              std::string token) = 0;
};

struct TransportSettings {
  std::string api_base;    // "https://api.example" without the path; a trailing "/" is dropped
  std::string user_agent;  // "Quorvane-Agent/<version>"
  std::int64_t connect_timeout_ms = 5'000;
  std::int64_t total_timeout_ms = 15'000;
};

// `runtime` runs the blocking exchanges and must outlive the transport.
[[nodiscard]] std::expected<std::shared_ptr<UplinkTransport>, UplinkError> make_http_transport(
    TransportSettings settings, async::Runtime& runtime);

}  // namespace qv::roblox_uplink
