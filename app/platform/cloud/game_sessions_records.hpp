// platform/cloud/game_sessions_records.hpp - answer records of the user's game sessions page.
//
// A page lists past and running sessions with their game and live, and may name the session
// running now. Texts are kept as received; one bad item fails the page. The shapes list their
// keys in the order the UI receives them.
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

struct SessionGameDto {
  std::string game_id;
  std::string name;
  std::string platform;

  friend bool operator==(const SessionGameDto&, const SessionGameDto&) = default;
};

constexpr auto json_shape(std::type_identity<SessionGameDto>) {
  return json::record<SessionGameDto>("SessionGameDto", json::field("game_id", &SessionGameDto::game_id),
                                      json::field("name", &SessionGameDto::name),
                                      json::field("platform", &SessionGameDto::platform));
}

struct SessionLiveDto {
  std::string unique_id;
  bool observer = false;
  std::string started_at;
  std::optional<std::string> ended_at;

  friend bool operator==(const SessionLiveDto&, const SessionLiveDto&) = default;
};

constexpr auto json_shape(std::type_identity<SessionLiveDto>) {
  return json::record<SessionLiveDto>("SessionLiveDto", json::field("started_at", &SessionLiveDto::started_at),
                                      json::field("ended_at", &SessionLiveDto::ended_at),
                                      json::field("unique_id", &SessionLiveDto::unique_id),
                                      json::field("observer", &SessionLiveDto::observer));
}

struct GameSessionItemDto {
  std::string game_session_id;
  std::string live_id;
  std::string platform;
  std::string started_at;
  SessionGameDto game;
  SessionLiveDto live;
  std::optional<std::string> ended_at;
  std::optional<std::uint64_t> duration_seconds;

  friend bool operator==(const GameSessionItemDto&, const GameSessionItemDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameSessionItemDto>) {
  return json::record<GameSessionItemDto>(
      "GameSessionItemDto", json::field("game_session_id", &GameSessionItemDto::game_session_id),
      json::field("live_id", &GameSessionItemDto::live_id), json::field("game", &GameSessionItemDto::game),
      json::field("platform", &GameSessionItemDto::platform),
      json::field("started_at", &GameSessionItemDto::started_at),
      json::field("ended_at", &GameSessionItemDto::ended_at),
      json::field("duration_seconds", &GameSessionItemDto::duration_seconds),
      json::field("live", &GameSessionItemDto::live));
}

// The session running now.
struct ActiveSessionDto {
  std::string live_id;
  std::string game_id;
  std::string started_at;
  std::string game_session_id;

  friend bool operator==(const ActiveSessionDto&, const ActiveSessionDto&) = default;
};

constexpr auto json_shape(std::type_identity<ActiveSessionDto>) {
  return json::record<ActiveSessionDto>("ActiveSessionDto",
                                        json::field("game_session_id", &ActiveSessionDto::game_session_id),
                                        json::field("live_id", &ActiveSessionDto::live_id),
                                        json::field("game_id", &ActiveSessionDto::game_id),
                                        json::field("started_at", &ActiveSessionDto::started_at));
}

struct GameSessionsPageDto {
  std::vector<GameSessionItemDto> items;
  std::optional<std::string> next_cursor;
  std::optional<ActiveSessionDto> active;

  friend bool operator==(const GameSessionsPageDto&, const GameSessionsPageDto&) = default;
};

constexpr auto json_shape(std::type_identity<GameSessionsPageDto>) {
  return json::record<GameSessionsPageDto>("GameSessionsPageDto", json::field("items", &GameSessionsPageDto::items),
                                           json::field("next_cursor", &GameSessionsPageDto::next_cursor),
                                           json::field("active", &GameSessionsPageDto::active));
}

}  // namespace qv::app::platform::cloud
