// live_profiles/services/live_start.cpp - deciding, starting and reporting a live start.
#include "live_profiles/services/live_start.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "qv/json/value.hpp"
#include "qv/local_api/resolution.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

using namespace local_api::live_start;

constexpr log::Target kLog{"live_profiles"};

bool capture_busy(tiktok_capture::CaptureState state) {
  return state != tiktok_capture::CaptureState::Idle && state != tiktok_capture::CaptureState::Ended;
}

std::pair<std::string_view, json::Value> outcome_of(const local_api::LiveStartOutcome& outcome) {
  return std::visit(
      [](const auto& o) -> std::pair<std::string_view, json::Value> {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, Starting>) {
          return {"starting", nullptr};
        } else if constexpr (std::is_same_v<O, AlreadyLive>) {
          return {"already_live", nullptr};
        } else if constexpr (std::is_same_v<O, Disabled>) {
          return {"disabled", nullptr};
        } else {
          return {"failed", o.reason};
        }
      },
      outcome);
}

}  // namespace

boost::asio::awaitable<local_api::LiveStartOutcome> LiveStartService::decide(const local_api::LiveStartRequest& request) {
  if (!parts_.capture) co_return Failed{"capture_unavailable"};
  const std::optional<std::string> live = parts_.current_live_id();
  if (!parts_.allowed()) co_return Disabled{};
  if (live || capture_busy(parts_.capture->state())) co_return AlreadyLive{live};
  const std::optional<std::string> refused = co_await parts_.capture->start();
  if (!refused) co_return Starting{};
  if (*refused == "already_running") co_return AlreadyLive{};
  kLog.warn("live_profiles.live_start_failed", {{"game_id", request.game_id.to_string()}, {"code", *refused}});
  co_return Failed{*refused};
}

boost::asio::awaitable<local_api::LiveStartOutcome> LiveStartService::start(local_api::LiveStartRequest request) {
  local_api::LiveStartOutcome outcome = co_await decide(request);
  auto [name, reason] = outcome_of(outcome);
  json::OrderedValue event = json::OrderedValue::object();
  event["game_id"] = request.game_id.to_string();
  event["game_name"] = request.game_name;
  event["outcome"] = name;
  event["platform"] = local_api::as_str(request.platform);
  event["reason"] = json::to_ordered(reason);
  event["via"] = request.via;
  parts_.events.emit_ordered(kLiveStartEvent, event);
  co_return outcome;
}

}  // namespace qv::app::live_profiles
