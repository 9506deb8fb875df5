// platform/cloud/metrics_records.hpp - the detail of one past or running live.
//
// Counts are unsigned 64-bit integers (a fraction or a negative number fails the read); texts,
// time stamps included, are kept as received. `status` is one of three words, any other fails.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

enum class LiveStatus : std::uint8_t { Active, Ended, Interrupted };

constexpr auto json_shape(std::type_identity<LiveStatus>) {
  return json::enumeration<LiveStatus>(
      {{"active", LiveStatus::Active}, {"ended", LiveStatus::Ended}, {"interrupted", LiveStatus::Interrupted}});
}

struct Totals {
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t follows = 0;
  std::uint64_t shares = 0;
  std::uint64_t subscribes = 0;
  std::uint64_t viewers_peak = 0;

  friend bool operator==(const Totals&, const Totals&) = default;
};

constexpr auto json_shape(std::type_identity<Totals>) {
  return json::record<Totals>("Totals", json::field("diamonds", &Totals::diamonds),
                              json::field("gifts", &Totals::gifts), json::field("likes", &Totals::likes),
                              json::field("comments", &Totals::comments), json::field("follows", &Totals::follows),
                              json::field("shares", &Totals::shares), json::field("subscribes", &Totals::subscribes),
                              json::field("viewers_peak", &Totals::viewers_peak));
}

// A game played during the live.
struct GameSession {
  std::string game_session_id;
  std::string game_id;
  std::string game_name;
  std::string platform;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::optional<std::uint64_t> duration_s;

  friend bool operator==(const GameSession&, const GameSession&) = default;
};

constexpr auto json_shape(std::type_identity<GameSession>) {
  return json::record<GameSession>(
      "GameSession", json::field("game_session_id", &GameSession::game_session_id),
      json::field("game_id", &GameSession::game_id), json::field("game_name", &GameSession::game_name),
      json::field("platform", &GameSession::platform), json::field("started_at", &GameSession::started_at),
      json::field("ended_at", &GameSession::ended_at), json::field("duration_s", &GameSession::duration_s));
}

// The live's running counters, as one flat object.
struct DetailCounters {
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t viewers = 0;
  std::uint64_t follows = 0;
  std::uint64_t shares = 0;
  std::uint64_t subscribes = 0;
  std::string updated_at;

  friend bool operator==(const DetailCounters&, const DetailCounters&) = default;
};

constexpr auto json_shape(std::type_identity<DetailCounters>) {
  return json::record<DetailCounters>(
      "DetailCounters", json::field("diamonds", &DetailCounters::diamonds),
      json::field("gifts", &DetailCounters::gifts), json::field("likes", &DetailCounters::likes),
      json::field("comments", &DetailCounters::comments), json::field("viewers", &DetailCounters::viewers),
      json::field("follows", &DetailCounters::follows), json::field("shares", &DetailCounters::shares),
      json::field("subscribes", &DetailCounters::subscribes), json::field("updated_at", &DetailCounters::updated_at));
}

struct LiveDetail {
  std::string live_id;
  std::string room_id;
  std::string unique_id;  // the streamer's TikTok handle
  bool observer = false;  // captured as an observer
  LiveStatus status = LiveStatus::Active;
  std::string started_at;
  std::optional<std::string> ended_at;
  std::optional<std::string> end_reason;
  std::uint64_t duration_s = 0;
  std::optional<std::string> summary_updated_at;
  Totals totals;
  std::uint64_t gifters = 0;
  std::vector<GameSession> game_sessions;
  std::optional<DetailCounters> live_counters;

  friend bool operator==(const LiveDetail&, const LiveDetail&) = default;
};

constexpr auto json_shape(std::type_identity<LiveDetail>) {
  return json::record<LiveDetail>(
      "LiveDetail", json::field("live_id", &LiveDetail::live_id), json::field("room_id", &LiveDetail::room_id),
      json::field("unique_id", &LiveDetail::unique_id), json::field("observer", &LiveDetail::observer),
      json::field("status", &LiveDetail::status), json::field("started_at", &LiveDetail::started_at),
      json::field("ended_at", &LiveDetail::ended_at), json::field("end_reason", &LiveDetail::end_reason),
      json::field("duration_s", &LiveDetail::duration_s),
      json::field("summary_updated_at", &LiveDetail::summary_updated_at), json::field("totals", &LiveDetail::totals),
      json::field("gifters", &LiveDetail::gifters), json::field("game_sessions", &LiveDetail::game_sessions),
      json::field("live_counters", &LiveDetail::live_counters));
}

}  // namespace qv::app::platform::cloud
