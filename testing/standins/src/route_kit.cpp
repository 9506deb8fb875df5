// standins/route_kit.cpp - answers, time stamps, queries and the route table.
#include "route_kit.hpp"

#include <chrono>
#include <ctime>
#include <utility>

namespace qv::testing::standins {

// Builds the cloud's answers and puts route handlers behind their checks. A request to a
// registered route passes the update gate, then the session check where the route has one, then
// the JSON body check where the handler takes a body; the first check that fails answers and the
// handler does not run. The routes share the table's one gate through a shared pointer.
ComputedReply answer(unsigned status, const json& body) { return {status, body.dump()}; }

ComputedReply error(unsigned status, std::string_view code, json details) {
  return answer(status, {{"error", {{"code", code}, {"details", std::move(details)}, {"retry_after_ms", nullptr}}}});
}

std::string now_text() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Both parts come from the one clock reading, so the fraction belongs to the second it follows:
  // 12345 ms gives second 12 and 345.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Written over strftime's terminator: 19 characters plus 5 make 24, well inside the buffer.
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

std::string query_value(const RecordedRequest& request, std::string_view key) {
  const std::size_t start = request.target.find('?');
  if (start == std::string::npos) return {};
  std::string_view query(request.target);
  query.remove_prefix(start + 1);
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    // The '=' must follow the key at once: for key "id", "id2=5" and a bare "id" are passed over,
    // and the first match wins.
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=') {
      return std::string(pair.substr(key.size() + 1));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return {};
}

namespace {

ReplyFunction with_object_body(RouteTable::Handler handler, SessionCheck signed_in, std::shared_ptr<UpdateGate> gate) {
  return [handler = std::move(handler), signed_in = std::move(signed_in), gate = std::move(gate)](const RecordedRequest& request) {
    if (auto refused = gate->refusal(request)) return *std::move(refused);
    // An empty check means an open route.
    if (signed_in && !signed_in(request)) return error(401, "AUTH_TOKEN_INVALID");
    // With exceptions off, a malformed body gives a discarded value, which becomes the 400 below.
    const json body = json::parse(request.body.empty() ? std::string("{}") : request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return error(400, "COMMON_VALIDATION_FAILED");
    return handler(body, request);
  };
}

}  // namespace

Route RouteTable::open(std::string method, std::string path, Handler handler) {
  return cloud_.on(std::move(method), std::move(path)).reply_with(with_object_body(std::move(handler), nullptr, gate_));
}

Route RouteTable::authed(std::string method, std::string path, Handler handler) {
  return cloud_.on(std::move(method), std::move(path)).reply_with(with_object_body(std::move(handler), signed_in_, gate_));
}

Route RouteTable::authed_raw(std::string method, std::string path, ReplyFunction handler) {
  return cloud_.on(std::move(method), std::move(path))
      .reply_with([handler = std::move(handler), signed_in = signed_in_, gate = gate_](const RecordedRequest& request) {
        if (auto refused = gate->refusal(request)) return *std::move(refused);
        if (!signed_in(request)) return error(401, "AUTH_TOKEN_INVALID");
        return handler(request);
      });
}

}  // namespace qv::testing::standins
