// qv/tiktok_capture/browser/page_fetch.hpp - HTTP requests made from inside the live page.
//
// A page fetch evaluates a small script in the page ("Runtime.evaluate", awaiting its promise,
// result by value) so that the browser makes the request with the page's own cookies and origin.
// The page aborts the request after the time limit; the DevTools call waits the limit plus 5 s. A
// request that failed or was aborted inside the page, or a result that cannot be read, gives
// status 0 and an empty body, not an error. With a body limit the page itself measures the body
// (UTF-8 bytes) and sends back only the verdict when it is too large, so an oversized body never
// crosses the DevTools connection. Values reach the script only as JSON string literals.
//
// Lives on: any task (uses the page session's client).
// Errors: qv::tiktok_capture::CaptureError of the DevTools call ("cdp", "cdp_timeout").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/json/value.hpp"
#include "qv/tiktok_capture/browser/capture_error.hpp"
#include "qv/tiktok_capture/browser/page_session.hpp"

namespace qv::tiktok_capture {

struct FetchResponse {
  std::uint16_t status = 0;  // 0 when the request failed or was aborted
  std::string body;
  bool too_large = false;  // the body passed the fetch's limit and was left in the page
  friend bool operator==(const FetchResponse&, const FetchResponse&) = default;
};

// `value` as a JavaScript string literal: a JSON string with every non-ASCII character escaped.
[[nodiscard]] std::string js_string(std::string_view value);

// A URL expression: the URL's literal, or the literal of `prefix` followed by
// " + encodeURIComponent(" and the literal of `value` so that the page encodes the value.
[[nodiscard]] std::string url_expression(std::string_view url);
[[nodiscard]] std::string url_expression(std::string_view prefix, std::string_view encoded_value);

// The script evaluated in the page for `url_expression`, aborting after `timeout_ms`.
[[nodiscard]] std::string page_fetch_script(std::string_view url_expression, std::int64_t timeout_ms,
                                            std::optional<std::size_t> max_body_bytes = std::nullopt);

// The FetchResponse in a "Runtime.evaluate" reply ("result" -> "value": {"status", "body"} or
// [status, body]); status 0 and an empty body when it is absent or of another shape.
[[nodiscard]] FetchResponse read_fetch_response(const json::Value& evaluate_reply);

[[nodiscard]] boost::asio::awaitable<std::expected<FetchResponse, CaptureError>> page_fetch(
    const PageSession& page, std::string url_expression, std::int64_t timeout_ms,
    std::optional<std::size_t> max_body_bytes = std::nullopt);

}  // namespace qv::tiktok_capture
