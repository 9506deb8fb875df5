// qv/control_channel/control_api.hpp - the control channel's HTTP API: poll, post, and requests.
//
// Every request goes to `api_base` followed by the path, with "X-Request-Id" (a new v7 UUID),
// "Accept: application/json", the agent's User-Agent and, when given, the bearer token. A request
// connects within `connect_timeout_ms` and ends within `request_timeout_ms` (a poll: its wait plus
// 15 s); cancelling the awaiting task cancels it. HTTPS verifies the peer and its host name;
// plain HTTP is only used for a loopback host.
//
//   ControlApi api(base, "0.1.44153");
//   auto answer = co_await api.send_checked(request);   // 2xx or 304, with headers and body
//
// Lives on: any task; the API holds no connection between requests, so tasks may share it.
// Errors: ControlApiError (Network, Http with the answer's error code and details, Decode).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/control_channel/error.hpp"
#include "qv/control_channel/messages.hpp"
#include "qv/control_channel/transport.hpp"
#include "qv/json/value.hpp"

namespace qv::control_channel {

struct ControlApiOptions {
  std::int64_t connect_timeout_ms = 5'000;
  std::int64_t request_timeout_ms = 15'000;
  std::string extra_ca_file;  // a PEM file of further trusted roots; empty: none
};

struct ApiRequest {
  std::string method = "GET";
  std::string path;                                          // appended to the API base as it is
  std::optional<std::string> token;                          // sent as "Authorization: Bearer ..."
  std::optional<std::string> body;                           // sent as application/json
  std::vector<std::pair<std::string, std::string>> headers;  // further headers, in order
  std::optional<std::int64_t> timeout_ms;                    // none: `request_timeout_ms`
};

struct ApiResponse {
  unsigned status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header, its name compared without regard to case.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

class ControlApi final : public PollApi {
 public:
  ControlApi(std::string api_base, std::string agent_version, ControlApiOptions options = {});

  // The answer when its status is 2xx or 304; any other status is an Http error with the code and
  // details of the body's `error` object.
  [[nodiscard]] boost::asio::awaitable<std::expected<ApiResponse, ControlApiError>> send_checked(
      ApiRequest request) const;
  // `send_checked` and the body read as JSON (null for an empty body).
  [[nodiscard]] boost::asio::awaitable<std::expected<json::Value, ControlApiError>> send(ApiRequest request) const;

  // GET "/v1/agent/control/poll?wait=N", N = min(wait_s, 25), timing out after N + 15 s.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::vector<ServerMessage>, ControlApiError>> poll(
      std::string token, std::uint32_t wait_s) override;
  // POST "/v1/agent/control/messages" with {"messages":[...]}; the answer's messages come back.
  [[nodiscard]] boost::asio::awaitable<std::expected<std::vector<ServerMessage>, ControlApiError>> post_messages(
      std::string token, std::vector<std::string> envelopes) override;

  [[nodiscard]] const std::string& api_base() const { return api_base_; }

 private:
  std::string api_base_;
  std::string user_agent_;
  ControlApiOptions options_;
};

// The `messages` of an answer body: none when the body is empty, not an object or has no array
// there; a body that is not JSON, or the first element that does not decode, fails the whole
// answer with Decode.
[[nodiscard]] std::expected<std::vector<ServerMessage>, ControlApiError> decode_messages(std::string_view body);

}  // namespace qv::control_channel
