// qv/local_api/dispatcher.hpp - each live event to every known game, with the actions its rules chose.
//
// `dispatch` reads the event record, and for every game in the table of game feeds (each game
// that has connected since the local API started; entries are never removed) reads the game's
// configuration document, evaluates its rules against its stored memory, saves the memory when it
// changed, and appends the game's copy (its `game_id`, its `actions`, no Roblox image id) to the
// game's feed; the sessions and polls those appends wake are handed off together, once every
// game has its copy. A game without a usable configuration, or whose memory could not be loaded,
// gets the copy with no actions, and then nothing is saved: a failed read must not overwrite the
// stored cooldowns and counters. Only the event's own live keeps its like counts in the saved
// memory (a test event changes nothing). The parsed configuration is kept per game while the
// cached row's version and update time stay the same, its enabled rules sorted by the event kind
// (and a gift event's by gift id) they can fire for: an event runs only the rules it can reach.
//
// Warnings that repeat per event and game ("local_api.config.missing", "local_api.config.invalid",
// "local_api.engine_state.load_failed", "local_api.engine_state.save_failed") are written the first
// time, then at most once a minute per game and key, with "left_out" counting the others.
//
// Lives on: any thread. `dispatch` blocks (the games' memory is a database read): run it on the
// blocking pool, one event at a time. Lock order: the table's lock only to take the list or
// find one entry; per game its dispatch lock, inside it the feed's lock, then the name lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "qv/async/clock.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/game_feed.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/local_api/rule_evaluation.hpp"

namespace qv::local_api {

class LogThrottle;

// One game's entry in the table of game feeds.
class GameFeedEntry {
 public:
  GameFeedEntry(const text::Uuid& game_id, std::string name, std::int64_t epoch_ms);
  ~GameFeedEntry();

  [[nodiscard]] GameFeed& feed() noexcept { return feed_; }
  [[nodiscard]] std::string name() const;
  void set_name(std::string name);

 private:
  friend class Dispatcher;
  struct ParsedConfig;

  GameFeed feed_;
  const std::shared_ptr<const std::string> game_id_text_;  // the game's id as its copies carry it
  mutable std::mutex name_mutex_;  // guards the name's swap and copy
  std::string name_;
  std::mutex dispatch_mutex_;  // one dispatch of this game at a time; guards parsed_
  // Shared with the actions of the game's copies, which keep their rules' parameters in it.
  std::shared_ptr<const ParsedConfig> parsed_;
};

struct GameResult {
  text::Uuid game_id;
  std::string name;
  SharedActions actions;  // as put into the game's copy
};

struct DispatchSummary {
  json::Value event;  // as received, without "actions" and with "game_id" null
  std::vector<GameResult> games;
};

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<ConfigPort> configs, std::shared_ptr<EngineStateStore> engine_state,
             std::shared_ptr<async::Clock> clock);
  ~Dispatcher();

  // None when the value is not a valid event record object (logged "local_api.event.invalid").
  [[nodiscard]] std::optional<DispatchSummary> dispatch(const json::Value& event);

  // The game's entry, made with an empty feed (epoch: now) when the game is new; an existing
  // entry takes the given name.
  std::shared_ptr<GameFeedEntry> game_feed_for(const text::Uuid& game_id, std::string name);
  // The game's entry if it has one.
  [[nodiscard]] std::shared_ptr<GameFeedEntry> find(const text::Uuid& game_id) const;

 private:
  // The game's rules, or none when it has no usable configuration (logged).
  const GameRules* rules_for(const text::Uuid& game_id, GameFeedEntry& entry);
  void warn(const text::Uuid& game_id, std::string_view key, std::string_view error);

  const std::shared_ptr<ConfigPort> configs_;
  const std::shared_ptr<EngineStateStore> engine_state_;
  const std::shared_ptr<async::Clock> clock_;
  const std::unique_ptr<LogThrottle> throttle_;
  using GameList = std::vector<std::pair<text::Uuid, std::shared_ptr<GameFeedEntry>>>;

  mutable std::shared_mutex feeds_mutex_;  // guards the table and its list during a read or an insert
  std::map<text::Uuid, std::shared_ptr<GameFeedEntry>> feeds_;
  // The table's entries in id order, made anew at each insert: an event takes it without a copy.
  std::shared_ptr<const GameList> games_ = std::make_shared<const GameList>();
};

}  // namespace qv::local_api
