// platform/cloud/metrics_live_now_records.hpp - the user's live in progress, as the cloud counts it.
//
// Read as metrics_records.hpp describes; `live`, `counters` and `updated_at` are none when absent
// or null, whatever `active` says.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/cloud/metrics_records.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

// The running live.
struct LiveNowLive {
  std::string live_id;
  std::string started_at;
  bool observer = false;
  std::optional<std::string> game_id;
  std::optional<std::string> game_session_id;
  std::optional<std::string> game_name;
  std::uint64_t duration_s = 0;

  friend bool operator==(const LiveNowLive&, const LiveNowLive&) = default;
};

constexpr auto json_shape(std::type_identity<LiveNowLive>) {
  return json::record<LiveNowLive>(
      "LiveNowLive", json::field("live_id", &LiveNowLive::live_id), json::field("started_at", &LiveNowLive::started_at),
      json::field("observer", &LiveNowLive::observer), json::field("game_id", &LiveNowLive::game_id),
      json::field("game_session_id", &LiveNowLive::game_session_id), json::field("game_name", &LiveNowLive::game_name),
      json::field("duration_s", &LiveNowLive::duration_s));
}
// The running counters of a live.
struct Counters {
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t viewers = 0;
  std::uint64_t follows = 0;
  std::uint64_t shares = 0;
  std::uint64_t subscribes = 0;

  friend bool operator==(const Counters&, const Counters&) = default;
};

constexpr auto json_shape(std::type_identity<Counters>) {
  return json::record<Counters>(
      "Counters", json::field("diamonds", &Counters::diamonds), json::field("gifts", &Counters::gifts),
      json::field("likes", &Counters::likes), json::field("comments", &Counters::comments),
      json::field("viewers", &Counters::viewers), json::field("follows", &Counters::follows),
      json::field("shares", &Counters::shares), json::field("subscribes", &Counters::subscribes));
}
// The answer of "/v1/metrics/live-now".
struct LiveNow {
  bool active = false;
  std::optional<LiveNowLive> live;
  std::optional<Counters> counters;
  std::optional<std::string> updated_at;
  bool stale = false;

  friend bool operator==(const LiveNow&, const LiveNow&) = default;
};

constexpr auto json_shape(std::type_identity<LiveNow>) {
  return json::record<LiveNow>("LiveNow", json::field("active", &LiveNow::active), json::field("live", &LiveNow::live),
                               json::field("counters", &LiveNow::counters),
                               json::field("updated_at", &LiveNow::updated_at), json::field("stale", &LiveNow::stale));
}
}  // namespace qv::app::platform::cloud
