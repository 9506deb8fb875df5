// qv/local_api/game_feed.cpp - the ring of a game's feed and the small JSON readers beside it.
#include "qv/local_api/game_feed.hpp"

#include <algorithm>

#include "qv/async/wake_batch.hpp"

namespace qv::local_api {
namespace {

// Keeps a bounded, numbered ring of one game's events and writes the copies that readers receive.
// An append numbers the entry and trims the ring under one mutex, then publishes the entry to live
// subscribers and its number to watchers. A body can be shared between entries, while an entry's
// own actions and game id are laid over it when a copy is made. Texts are built on first use and
// kept, so repeated reads don't serialise again.
const json::Value* at_pointer(const json::Value& value, std::string_view pointer) {
  try {
    const json::Value::json_pointer parsed{std::string(pointer)};
    if (!value.contains(parsed)) return nullptr;
    return &value.at(parsed);
  } catch (const json::Value::exception&) {
    return nullptr;
  }
}

}  // namespace

// The watch starts at 0, the value a watcher sees before the first append.
GameFeed::GameFeed(std::int64_t epoch_ms)
    : epoch_ms_(epoch_ms), live_(async::broadcast<SharedEntry>(kFeedChannelCapacity)),
      appended_(async::watch<std::uint64_t>(0).first) {}

EventBody::EventBody(json::Value value) : value_(std::move(value)) {
  if (const auto found = value_.find("type"); found != value_.end() && found->is_string()) type_ = *found;
}

// Cuts the serialised body around the values of actions and game_id, once, on first use. For
// {"actions":[],"game_id":"g","x":1} the pieces are {"actions": then ,"game_id": then ,"x":1}.
// Without both members the cut flag stays unset and text_with takes its slower path.
const EventBody::Pieces& EventBody::pieces() const {
  pieces_once_.run([this] {
    if (!value_.is_object() || !value_.contains("actions") || !value_.contains("game_id")) return;
    // Members in the order to_text writes them (the keys' byte order), each written as it would be.
    std::string text = "{";
    bool first = true;
    for (const auto& [key, member] : value_.items()) {
      if (!first) text += ',';
      first = false;
      text += json::to_text(json::Value(key));
      text += ':';
      if (key == "actions") {
        // The exchange leaves text empty, so the next piece starts right after the skipped value.
        pieces_.before_actions = std::exchange(text, {});
      } else if (key == "game_id") {
        pieces_.before_game_id = std::exchange(text, {});
      } else {
        text += json::to_text(member);
      }
    }
    text += '}';
    pieces_.after = std::move(text);
    pieces_.cut = true;
  });
  return pieces_;
}

std::string EventBody::text_with(const json::Value& actions, const std::string& game_id) const {
  const Pieces& cut = pieces();
  if (!cut.cut) {
    // A body that could not be cut is copied whole. An object gains or overwrites both members;
    // anything else is written as it stands.
    json::Value copy = value_;
    if (copy.is_object()) {
      copy["actions"] = actions;
      copy["game_id"] = game_id;
    }
    return json::to_text(copy);
  }
  const std::string actions_text = json::to_text(actions);
  const std::string game_id_text = json::to_text(json::Value(game_id));
  std::string text;
  text.reserve(cut.before_actions.size() + actions_text.size() + cut.before_game_id.size() + game_id_text.size() +
               cut.after.size());
  // The fixed order works because "actions" sorts before "game_id" in the object's keys.
  text += cut.before_actions;
  text += actions_text;
  text += cut.before_game_id;
  text += game_id_text;
  text += cut.after;
  return text;
}

json::Value game_copy(const FeedEntry& entry) {
  json::Value copy = entry.body->value();
  if (entry.own && copy.is_object()) {
    copy["actions"] = entry.own->actions->json();
    copy["game_id"] = *entry.own->game_id;
  }
  return copy;
}

std::string game_copy_text(const FeedEntry& entry) {
  if (!entry.own) return json::to_text(entry.body->value());
  return entry.body->text_with(entry.own->actions->json(), *entry.own->game_id);
}

// The reference points into the entry, so the caller must hold the entry while using the text.
const std::string& poll_copy_text(const FeedEntry& entry) {
  entry.poll_text_once.run([&entry] { entry.poll_text = game_copy_text(entry); });
  return entry.poll_text;
}

SharedEntry GameFeed::append(json::Value event, std::int64_t now_ms) {
  return append(std::make_shared<const EventBody>(std::move(event)), std::nullopt, now_ms);
}

SharedEntry GameFeed::append(SharedEvent body, std::optional<GameMembers> own, std::int64_t now_ms) {
  // Made before the lock; only its sequence is set under it, before anyone can see it.
  auto made = std::make_shared<FeedEntry>();
  // Read before the next line moves body away.
  made->type = body->type();
  made->body = std::move(body);
  made->own = std::move(own);
  made->appended_at_ms = now_ms;
  SharedEntry entry;
  std::uint64_t sequence = 0;
  {
    // The sessions and polls woken by the publication go on once the ring's lock is released:
    // each of them reads the ring first.
    const async::WakeBatch woken;
    // Declared after the batch, so it is destroyed first and the mutex is free when the batch
    // ends.
    std::lock_guard lock(mutex_);
    sequence = ++last_sequence_;
    made->sequence = sequence;
    entry = std::move(made);
    entries_.push_back(entry);
    // Trimming happens only here, so a quiet feed keeps entries past the age limit until the next
    // append. The entry just added has age zero.
    while (entries_.size() > kFeedCapacity || entries_.front()->appended_at_ms < now_ms - kFeedMaxAgeMs) {
      entries_.pop_front();
    }
    // Sent under the lock so that subscribers get entries in sequence order.
    live_.send(entry);
  }
  appended_.send(sequence);
  return entry;
}

std::pair<std::uint64_t, std::uint64_t> GameFeed::bounds() const {
  std::lock_guard lock(mutex_);
  // An empty ring gives a first number above the last: with last_sequence_ at 0 the pair is {1,
  // 0}.
  if (entries_.empty()) return {last_sequence_ + 1, last_sequence_};
  return {entries_.front()->sequence, last_sequence_};
}

// Binary search over ascending sequences: from 5, 6, 7, asking after 5 gives 6 and 7, and asking
// after 7 gives nothing. A number older than the ring yields the whole ring with no sign of the
// gap, which bounds() can reveal.
std::vector<SharedEntry> GameFeed::entries_after(std::uint64_t sequence) const {
  std::lock_guard lock(mutex_);
  const auto first = std::ranges::upper_bound(entries_, sequence, {}, [](const SharedEntry& e) { return e->sequence; });
  return {first, entries_.end()};
}

async::BroadcastReceiver<SharedEntry> GameFeed::subscribe() const { return live_.subscribe(); }

async::WatchReceiver<std::uint64_t> GameFeed::appended() const { return appended_.subscribe(); }

void strip_roblox_image_id(json::Value& event) {
  const auto gift = event.find("gift");
  // Set to null, not removed, so a gift that lacked the member gains it.
  if (gift != event.end() && gift->is_object()) (*gift)["roblox_image_id"] = nullptr;
}

std::optional<std::uint64_t> json_u64_at(const json::Value& value, std::string_view pointer) {
  const json::Value* found = at_pointer(value, pointer);
  if (found == nullptr || !found->is_number_integer()) return std::nullopt;
  // Large unsigned values are taken directly, as they may not fit the signed read below. A
  // negative number or a float such as 5.0 gives no value.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  const auto signed_value = found->get<std::int64_t>();
  if (signed_value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(signed_value);
}

// A missing member, a non-string and an empty string all come back as empty text.
std::string json_text_at(const json::Value& value, std::string_view pointer) {
  const json::Value* found = at_pointer(value, pointer);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace qv::local_api
