// qv/local_api/envelope.hpp - the JSON answers of the local API: the error envelope and plain JSON.
//
// Every failing endpoint answers {"error": {"code", "details", "message"}} (members in byte
// order) with its kind's HTTP status; the error object alone is what WebSocket messages and
// broadcast notices carry. Both answers have the one header
// content-type "application/json; charset=utf-8" and a compact body.
//
// Lives on: any thread (pure functions).
#pragma once

#include "qv/json/value.hpp"
#include "qv/local_api/error.hpp"
#include "qv/local_api/http.hpp"

namespace qv::local_api {

inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";

// The details: {"reason": "host_not_loopback"}, {"fields": [...]}, {"reason": <key reason>}, the
// not-found value as given, {"reason": "games_start_live_off"}, {"reason": <text>}, or {}.
[[nodiscard]] json::Value error_details(const LocalApiError& error);
// {"code", "details", "message"}.
[[nodiscard]] json::Value error_object(const LocalApiError& error);
[[nodiscard]] Response error_response(const LocalApiError& error);
[[nodiscard]] Response json_response(unsigned status, const json::Value& value);
// The same for a body already written as compact JSON text.
[[nodiscard]] Response json_text_response(unsigned status, std::string text);

}  // namespace qv::local_api
