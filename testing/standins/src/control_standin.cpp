// standins/control_standin.cpp - the server's side of the hello exchange and the heartbeat.
#include "control_standin.hpp"

#include <atomic>
#include <memory>
#include <vector>

namespace qv::testing::standins {
namespace {

// Answers the agent's control envelopes over a WebSocket or, for an agent that polls, over a POST
// route beside a long poll. Both ways lead through `replies_to`, so an envelope gets the same kind
// of answer on either. The id counter is shared by both and by `push`, and the versions and Roblox
// sessions are asked for anew for each envelope.
constexpr std::int64_t kPollHoldMs = 25'000;

// The counter is raised before use, so a count of 4 gives "srv-5". It is atomic because a push may
// come from another thread than the answers.
json envelope(const char* type, json data, std::atomic<std::uint64_t>& ids) {
  return {{"v", 1}, {"type", type}, {"id", "srv-" + std::to_string(++ids)}, {"data", std::move(data)}};
}

// The server's answers to one envelope the agent sent; an unreadable one has none.
std::vector<json> replies_to(const json& received, const ConfigVersions& versions, const json& roblox_sessions,
                             std::atomic<std::uint64_t>& ids) {
  // A text that failed to parse arrives as a discarded value, which is not an object, and ends
  // here with no answer.
  if (!received.is_object() || !received.contains("type") || !received["type"].is_string()) return {};
  const std::string type = received["type"];
  const auto reply = [&](const char* kind) {
    return envelope(
        kind, {{"server_time", now_text()}, {"config_versions", versions}, {"roblox_sessions", roblox_sessions}}, ids);
  };
  if (type == "hello") return {reply("hello")};
  if (type == "summary") return {reply("summary.ack")};
  return {};
}

}  // namespace

// Both callbacks are only stored here, not called, so the owner may pass ones that use members it
// has yet to build.
ControlStandin::ControlStandin(RouteTable& routes, std::function<ConfigVersions()> versions,
                               std::function<json()> roblox_sessions)
    : websocket_(routes.cloud().websocket("/v1/agent/control")),
      polls_(routes.cloud().long_poll("/v1/agent/control/poll", kPollHoldMs)) {
  auto ids = ids_;
  const SessionCheck signed_in = routes.signed_in();
  // An empty optional admits the request. The update gate is asked before the token, the same
  // order as on the account routes.
  const Admission admit = [signed_in, gate = routes.gate()](const RecordedRequest& request) -> std::optional<ComputedReply> {
    if (auto refused = gate->refusal(request)) return refused;
    if (signed_in(request)) return std::nullopt;
    return error(401, "AUTH_TOKEN_INVALID");
  };

  WsResponder responder;
  responder.admit = admit;
  responder.answer = [versions, roblox_sessions, ids](const std::string& text) {
    std::vector<std::string> texts;
    for (const json& reply : replies_to(json::parse(text, nullptr, false), versions(), roblox_sessions(), *ids)) {
      texts.push_back(reply.dump());
    }
    return texts;
  };
  websocket_.respond_with(std::move(responder));
  polls_.admit_with(admit);

  routes.authed("POST", "/v1/agent/control/messages", [versions, roblox_sessions, ids](const json& body,
                                                                                       const RecordedRequest&) {
    if (!body.contains("messages") || !body["messages"].is_array()) {
      return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"messages", "required"}}}});
    }
    json out = json::array();
    for (const json& received : body["messages"]) {
      // Answers keep the order of the messages, and an unreadable or unknown one adds nothing
      // without spoiling the rest.
      for (json& reply : replies_to(received, versions(), roblox_sessions(), *ids)) out.push_back(std::move(reply));
    }
    return answer(200, {{"messages", std::move(out)}, {"server_time", now_text()}});
  });
}

void ControlStandin::push(const char* type, json data) {
  websocket_.push(envelope(type, std::move(data), *ids_).dump());
}

}  // namespace qv::testing::standins
