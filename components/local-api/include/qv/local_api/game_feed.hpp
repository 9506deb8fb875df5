// qv/local_api/game_feed.hpp - one game's feed of event copies, with sequence numbers and cursors.
//
// The feed keeps the game's recent copies (at most 10000, none appended more than 600000 ms before
// the newest append, both checked at each append) as shared entries that the ring, the live
// channel and the sessions hold without copying. Sequence numbers rise by exactly 1 per append
// from 1; the epoch (the clock's time at creation) names this feed instance in cursors. Sessions
// subscribe to the live channel (16384 entries; a lagging receiver is told how many it missed);
// waiting polls watch the last sequence, which wakes them all at once.
//
// Lives on: any thread (one mutex guards the ring; the live channel is published under it so that
// subscribers see sequence order; the sessions and polls it wakes go on after it is released).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/async/broadcast.hpp"
#include "qv/async/watch.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/built_once.hpp"
#include "qv/local_api/chosen_actions.hpp"

namespace qv::local_api {

inline constexpr std::size_t kFeedCapacity = 10000;
inline constexpr std::int64_t kFeedMaxAgeMs = 600'000;
inline constexpr std::size_t kFeedChannelCapacity = 16384;

// An event as every game's entry of it shares it. The dispatcher makes one per captured event and
// hands it to each game's feed, so a game's entry costs its own members, not a copy of the event.
// Its compact text is written once too, by the first reader that needs a game's copy as text: cut
// at the values of "actions" and "game_id", the members each game has its own of.
class EventBody {
 public:
  explicit EventBody(json::Value value);

  [[nodiscard]] const json::Value& value() const noexcept { return value_; }
  // The event's "type", empty when it has none: read once for every game's entry.
  [[nodiscard]] const std::string& type() const noexcept { return type_; }
  // The compact text of the body with "actions" and "game_id" set to these, as json::to_text
  // writes that copy.
  [[nodiscard]] std::string text_with(const json::Value& actions, const std::string& game_id) const;

 private:
  // The body's text around the two values; `cut` is false when the body is not an object holding
  // both members, and the text is then written from a copy.
  struct Pieces {
    bool cut = false;
    std::string before_actions;
    std::string before_game_id;
    std::string after;
  };
  [[nodiscard]] const Pieces& pieces() const;

  json::Value value_;
  std::string type_;
  BuiltOnce pieces_once_;
  mutable Pieces pieces_;
};

using SharedEvent = std::shared_ptr<const EventBody>;

// A game's own members of its copy: its id (one text shared by every copy of the game) and the
// actions its rules chose (shared with the dispatch summary).
struct GameMembers {
  GameMembers(std::shared_ptr<const std::string> id, SharedActions chosen)
      : game_id(std::move(id)), actions(std::move(chosen)) {}
  GameMembers(std::string id, SharedActions chosen)
      : GameMembers(std::make_shared<const std::string>(std::move(id)), std::move(chosen)) {}

  std::shared_ptr<const std::string> game_id;  // never null
  SharedActions actions;
};

struct FeedEntry {
  std::string type;  // the event's "type", empty when it has none
  SharedEvent body;
  // The members this game's copy has in place of the body's, when the dispatcher made it; an
  // event pushed as it stands has none.
  std::optional<GameMembers> own;
  std::uint64_t sequence = 0;
  std::int64_t appended_at_ms = 0;
  // The text of the game's copy, the same for every poll that answers with this entry: made by the
  // first that needs it (poll_copy_text). The WebSocket's message holds the text of its own.
  BuiltOnce poll_text_once;
  mutable std::string poll_text;
  // The events WebSocket's message for this entry, the same for every session of the game: made
  // by the first session that sends it.
  BuiltOnce message_once;
  mutable std::string message;
};

// The game's copy of the event: the body with the entry's own members set over it.
[[nodiscard]] json::Value game_copy(const FeedEntry& entry);
// json::to_text(game_copy(entry)), without copying the event.
[[nodiscard]] std::string game_copy_text(const FeedEntry& entry);
// game_copy_text(entry), written once for all the polls the entry answers.
[[nodiscard]] const std::string& poll_copy_text(const FeedEntry& entry);

using SharedEntry = std::shared_ptr<const FeedEntry>;

class GameFeed {
 public:
  explicit GameFeed(std::int64_t epoch_ms);

  [[nodiscard]] std::int64_t epoch() const noexcept { return epoch_ms_; }

  // Appends the copy as the next sequence, trims the ring, publishes it and wakes the polls.
  SharedEntry append(json::Value event, std::int64_t now_ms);
  // The same for a shared event and this game's own members over it.
  SharedEntry append(SharedEvent body, std::optional<GameMembers> own, std::int64_t now_ms);

  // (oldest held sequence, newest sequence); an empty feed gives (newest + 1, newest).
  [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> bounds() const;
  // The held entries with a sequence above `sequence`, oldest first.
  [[nodiscard]] std::vector<SharedEntry> entries_after(std::uint64_t sequence) const;

  // A receiver of every entry appended from now on.
  [[nodiscard]] async::BroadcastReceiver<SharedEntry> subscribe() const;
  // The last sequence, changing at every append: what waiting polls wait on. Take it before
  // reading the entries, so that an append in between still wakes the poll.
  [[nodiscard]] async::WatchReceiver<std::uint64_t> appended() const;

 private:
  const std::int64_t epoch_ms_;
  mutable std::mutex mutex_;  // guards the ring and the last sequence during an append or a read
  std::deque<SharedEntry> entries_;
  std::uint64_t last_sequence_ = 0;
  async::BroadcastSender<SharedEntry> live_;
  async::WatchSender<std::uint64_t> appended_;
};

// The event's "gift" member, when it is an object, gets "roblox_image_id": null: games never see it.
void strip_roblox_image_id(json::Value& event);

// The non-negative integer at a JSON pointer, or none.
[[nodiscard]] std::optional<std::uint64_t> json_u64_at(const json::Value& value, std::string_view pointer);
// A copy of the text at a JSON pointer, or "" when there is none.
[[nodiscard]] std::string json_text_at(const json::Value& value, std::string_view pointer);

}  // namespace qv::local_api
