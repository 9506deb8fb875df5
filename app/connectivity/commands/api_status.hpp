// connectivity/commands/api_status.hpp - a diagnostic GET of the cloud's "/healthz", apart from the monitor.
//
// `api_status` builds an HTTP client of its own (User-Agent "Quorvane-Agent/<version>", 5 s for the
// whole exchange, no further header) and answers {"base_url", "http_status", "body"}: the base
// URL without trailing "/", the answer's status (0 when none came) and its body as JSON (null when
// there was none, it is not JSON or it nests deeper than the strict reader's cap). Its outcome is
// not reported to the connectivity monitor, and a transport failure is part of the answer, not an
// error.
//
// Lives on: the calling task; the exchange runs on the runtime's blocking pool.
// Errors: CommandError "COMMON_INTERNAL" (logged "ipc.internal_error") when the client cannot be
// built.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::app::connectivity {

inline constexpr std::int64_t kApiStatusTimeoutMs = 5'000;

struct ApiStatus {
  std::string base_url;
  std::uint16_t http_status = 0;
  json::Value body;  // null when absent or not JSON
};

constexpr auto json_shape(std::type_identity<ApiStatus>) {
  return json::record<ApiStatus>("ApiStatus", json::field("base_url", &ApiStatus::base_url),
                                 json::field("http_status", &ApiStatus::http_status),
                                 json::field("body", &ApiStatus::body));
}

struct ApiStatusTarget {
  std::string base_url;       // the cloud API base URL
  std::string agent_version;  // "0.1.44153"
};

// What one exchange gave: the status (0 without an answer) and the whole body when it was read.
struct HealthAnswer {
  std::uint16_t status = 0;
  std::optional<std::string> body;
};

// `base_url` with every trailing "/" removed.
[[nodiscard]] std::string trim_base_url(std::string_view base_url);

// The command's answer for an exchange, or for a client that could not be built (the reason).
[[nodiscard]] std::expected<ApiStatus, platform::CommandError> api_status_answer(
    std::string base_url, std::expected<HealthAnswer, std::string> exchange);

[[nodiscard]] boost::asio::awaitable<std::expected<ApiStatus, platform::CommandError>> api_status(
    async::Runtime& runtime, ApiStatusTarget target);

}  // namespace qv::app::connectivity
