// qv/local_api/live_start.cpp - the live-start decision, its answers and the POST route.
#include "qv/local_api/live_start.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/log.hpp"
#include "qv/text/utf8.hpp"

namespace qv::local_api {
namespace {

// Asks the installed starter to begin a live for a resolved game and turns the outcome into an
// HTTP answer. The POST handler resolves the key, picks up an optional request id, calls
// request_live_start and then answers with either live_start_error or live_start_body. The outcome
// is a variant, and the error check has to come before the body, which only describes the
// successful cases.
constexpr log::Target kLog{"local_api.live_start"};

std::string outcome_text(const LiveStartOutcome& outcome) {
  if (std::holds_alternative<live_start::Starting>(outcome)) return "Starting";
  if (const auto* live = std::get_if<live_start::AlreadyLive>(&outcome)) {
    return "AlreadyLive live_id=" + live->live_id.value_or("none");
  }
  if (std::holds_alternative<live_start::Disabled>(outcome)) return "Disabled";
  // Reached with Failed as the one alternative left; a new alternative without its own branch
  // would make std::get throw here.
  return "Failed reason=" + std::get<live_start::Failed>(outcome).reason;
}

}  // namespace

// With no starter installed the answer is Disabled and nothing is logged. resolution is a
// reference read again after the await, so the caller must keep it alive until then.
boost::asio::awaitable<LiveStartOutcome> request_live_start(LocalApiState& state, const Resolution& resolution,
                                                            std::string via) {
  const std::shared_ptr<LiveStarter> starter = state.live_starter.get();
  if (!starter) co_return live_start::Disabled{};
  // via is copied, not moved, because the log line below still needs it.
  LiveStartRequest request{resolution.game_id, resolution.name, resolution.platform, via};
  LiveStartOutcome outcome = co_await starter->start(std::move(request));
  kLog.info("local_api.live_start",
            {{"game_id", resolution.game_id.to_string()}, {"via", via}, {"outcome", outcome_text(outcome)}});
  co_return outcome;
}

// None means Starting or AlreadyLive.
std::optional<LocalApiError> live_start_error(const LiveStartOutcome& outcome) {
  if (std::holds_alternative<live_start::Disabled>(outcome)) return LocalApiError::live_start_disabled();
  if (const auto* failed = std::get_if<live_start::Failed>(&outcome)) {
    return LocalApiError::live_start_failed(failed->reason);
  }
  return std::nullopt;
}

// live_id is null both for a start in progress and for a live whose id is unknown. Anything other
// than AlreadyLive reads as "starting", even a failure.
json::Value live_start_body(const LiveStartOutcome& outcome, const std::optional<std::string>& request_id) {
  json::Value live_id = nullptr;
  if (const auto* live = std::get_if<live_start::AlreadyLive>(&outcome); live != nullptr && live->live_id) {
    live_id = *live->live_id;
  }
  const bool already = std::holds_alternative<live_start::AlreadyLive>(outcome);
  return json::Value{{"live_id", std::move(live_id)},
                     {"request_id", request_id ? json::Value(*request_id) : json::Value(nullptr)},
                     {"status", already ? "already_live" : "starting"}};
}

std::optional<std::string> request_id_of(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  // The limit counts Unicode scalar values, not bytes, so "é" uses one place though it takes two
  // bytes. An id over the limit is dropped, not cut.
  if (text.empty() || text::scalar_count(text) > kMaxRequestIdChars) return std::nullopt;
  return text;
}

Handler live_start_handler(LocalApiState& state, KeyResolverService& keys) {
  return [&state, &keys](Request& request, const PathParams&) -> boost::asio::awaitable<Response> {
    auto resolved = co_await keys.resolve_request_key(request, state.port.load());
    if (!resolved) co_return error_response(resolved.error());
    std::optional<std::string> request_id;
    // The body is optional: text that is not JSON, or not an object, leaves the id empty and the
    // start still goes ahead. The id is only echoed in the answer and does not reach the starter.
    const auto body = json::read_text<json::Value>(request.body);
    if (body && body->is_object()) {
      const auto member = body->find("request_id");
      request_id = request_id_of(member == body->end() ? nullptr : &*member);
    }
    std::string via = "http";
    const LiveStartOutcome outcome = co_await request_live_start(state, resolved->resolution, std::move(via));
    if (auto error = live_start_error(outcome)) co_return error_response(*error);
    co_return json_response(200, live_start_body(outcome, request_id));
  };
}

}  // namespace qv::local_api
