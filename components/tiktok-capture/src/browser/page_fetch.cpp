// qv/tiktok_capture/browser/page_fetch.cpp - the in-page fetch script and the reading of its result.
#include "qv/tiktok_capture/browser/page_fetch.hpp"

#include <limits>
#include <utility>

namespace qv::tiktok_capture {
namespace {

namespace asio = boost::asio;

constexpr std::int64_t kCallMarginMs = 5'000;

std::optional<FetchResponse> response_of(const json::Value& value) {
  const json::Value* status = nullptr;
  const json::Value* body = nullptr;
  const json::Value* too_large = nullptr;
  if (value.is_array() && value.size() == 2) {
    status = &value[0];
    body = &value[1];
  } else if (value.is_object()) {
    const auto s = value.find("status");
    const auto b = value.find("body");
    if (s == value.end() || b == value.end()) return std::nullopt;
    status = &*s;
    body = &*b;
    const auto t = value.find("tooLarge");
    if (t != value.end()) too_large = &*t;
  } else {
    return std::nullopt;
  }
  if (!status->is_number_integer() || !body->is_string()) return std::nullopt;
  const bool in_range = status->is_number_unsigned()
                            ? status->get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max()
                            : status->get<std::int64_t>() >= 0 &&
                                  status->get<std::int64_t>() <= std::numeric_limits<std::uint16_t>::max();
  if (!in_range) return std::nullopt;
  FetchResponse response;
  response.status = static_cast<std::uint16_t>(status->get<std::int64_t>());
  response.body = body->get<std::string>();
  response.too_large = too_large != nullptr && too_large->is_boolean() && too_large->get<bool>();
  return response;
}

}  // namespace

std::string js_string(std::string_view value) {
  const json::Value text = std::string(value);
  return text.dump(-1, ' ', true, json::Value::error_handler_t::replace);
}

std::string url_expression(std::string_view url) { return js_string(url); }

std::string url_expression(std::string_view prefix, std::string_view encoded_value) {
  return js_string(prefix) + " + encodeURIComponent(" + js_string(encoded_value) + ")";
}

std::string page_fetch_script(std::string_view url_expression, std::int64_t timeout_ms,
                              std::optional<std::size_t> max_body_bytes) {
  std::string reply = "return {status: r.status, body: await r.text()};";
  if (max_body_bytes) {
    reply = "const b = await r.text(); if (new TextEncoder().encode(b).length > " + std::to_string(*max_body_bytes) +
            ") return {status: r.status, body: '', tooLarge: true}; return {status: r.status, body: b};";
  }
  return "(async () => { const c = new AbortController(); const t = setTimeout(() => c.abort(), " +
         std::to_string(timeout_ms) + "); try { const r = await fetch(" + std::string(url_expression) +
         ", {credentials: 'include', signal: c.signal}); " + reply +
         " } catch (e) { return {status: 0, body: ''}; } finally { clearTimeout(t); } })()";
}

FetchResponse read_fetch_response(const json::Value& evaluate_reply) {
  if (!evaluate_reply.is_object()) return {};
  const auto result = evaluate_reply.find("result");
  if (result == evaluate_reply.end() || !result->is_object()) return {};
  const auto value = result->find("value");
  if (value == result->end()) return {};
  return response_of(*value).value_or(FetchResponse{});
}

asio::awaitable<std::expected<FetchResponse, CaptureError>> page_fetch(const PageSession& page,
                                                                       std::string url_expression,
                                                                       std::int64_t timeout_ms,
                                                                       std::optional<std::size_t> max_body_bytes) {
  std::string method = "Runtime.evaluate";
  json::Value params = {{"expression", page_fetch_script(url_expression, timeout_ms, max_body_bytes)},
                        {"awaitPromise", true},
                        {"returnByValue", true}};
  std::optional<std::string> session = page.session_id;
  auto reply = co_await page.client.call_with_timeout(std::move(method), std::move(params), std::move(session),
                                                      timeout_ms + kCallMarginMs);
  if (!reply) co_return std::unexpected(reply.error());
  co_return read_fetch_response(*reply);
}

}  // namespace qv::tiktok_capture
