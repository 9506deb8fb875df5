// standins/route_kit.hpp - what the stand-in cloud's route files share.
//
// The cloud's answers and its error envelope ({"error":{"code","details","retry_after_ms"}}), its
// time stamps, query values, and `RouteTable`, which registers a route behind the update gate
// (update_gate.hpp: 426 for an agent older than an enforced minimum) and the session check: an
// authed route answers 401 "AUTH_TOKEN_INVALID" unless the request carries a bearer token the
// stand-in gave out, and a route whose body must be a JSON object answers 400 when it is not.
//
// Lives on: any thread (the table only registers); handlers run on the FakeCloud's server thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "update_gate.hpp"

namespace qv::testing::standins {

using nlohmann::json;

[[nodiscard]] ComputedReply answer(unsigned status, const json& body);
[[nodiscard]] ComputedReply error(unsigned status, std::string_view code, json details = nullptr);
// The current UTC time as the cloud writes it: "2026-01-01T00:00:00.000Z".
[[nodiscard]] std::string now_text();
// The value of `key` in the request's query, as sent; empty when it is not there.
[[nodiscard]] std::string query_value(const RecordedRequest& request, std::string_view key);

// True when the request carries a session of the stand-in's; safe from any thread.
using SessionCheck = std::function<bool(const RecordedRequest& request)>;

class RouteTable {
 public:
  using Handler = std::function<ComputedReply(const json& body, const RecordedRequest& request)>;

  RouteTable(FakeCloud& cloud, SessionCheck signed_in) : cloud_(cloud), signed_in_(std::move(signed_in)) {}

  // A route open to everyone; an empty body reads as {}. The route takes headers for its answers.
  Route open(std::string method, std::string path, Handler handler);
  // A route of the signed-in user.
  Route authed(std::string method, std::string path, Handler handler);
  // A route of the signed-in user that reads the request's body itself.
  Route authed_raw(std::string method, std::string path, ReplyFunction handler);

  [[nodiscard]] FakeCloud& cloud() { return cloud_; }
  [[nodiscard]] const SessionCheck& signed_in() const { return signed_in_; }
  // The gate every route of the table is behind, for routes registered beside it.
  [[nodiscard]] const std::shared_ptr<UpdateGate>& gate() const { return gate_; }

 private:
  FakeCloud& cloud_;
  SessionCheck signed_in_;
  std::shared_ptr<UpdateGate> gate_ = std::make_shared<UpdateGate>();
};

}  // namespace qv::testing::standins
