// qv/local_api/game_feed.cpp - the ring of a game's feed and the small JSON readers beside it.
#include "qv/local_api/game_feed.hpp"

#include <algorithm>

namespace qv::local_api {
namespace {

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

GameFeed::GameFeed(std::int64_t epoch_ms)
    : epoch_ms_(epoch_ms), live_(async::broadcast<SharedEntry>(kFeedChannelCapacity)),
      appended_(async::watch<std::uint64_t>(0).first) {}

json::Value game_copy(const FeedEntry& entry) {
  json::Value copy = *entry.body;
  if (entry.own && copy.is_object()) {
    copy["actions"] = entry.own->actions->json();
    copy["game_id"] = entry.own->game_id;
  }
  return copy;
}

SharedEntry GameFeed::append(json::Value event, std::int64_t now_ms) {
  return append(std::make_shared<const json::Value>(std::move(event)), std::nullopt, now_ms);
}

SharedEntry GameFeed::append(SharedEvent body, std::optional<GameMembers> own, std::int64_t now_ms) {
  std::string type;
  if (const auto found = body->find("type"); found != body->end() && found->is_string()) type = *found;
  SharedEntry entry;
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(mutex_);
    sequence = ++last_sequence_;
    auto made = std::make_shared<FeedEntry>();
    made->type = std::move(type);
    made->body = std::move(body);
    made->own = std::move(own);
    made->sequence = sequence;
    made->appended_at_ms = now_ms;
    entry = std::move(made);
    entries_.push_back(entry);
    while (entries_.size() > kFeedCapacity || entries_.front()->appended_at_ms < now_ms - kFeedMaxAgeMs) {
      entries_.pop_front();
    }
    live_.send(entry);
  }
  appended_.send(sequence);
  return entry;
}

std::pair<std::uint64_t, std::uint64_t> GameFeed::bounds() const {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return {last_sequence_ + 1, last_sequence_};
  return {entries_.front()->sequence, last_sequence_};
}

std::vector<SharedEntry> GameFeed::entries_after(std::uint64_t sequence) const {
  std::lock_guard lock(mutex_);
  const auto first = std::ranges::upper_bound(entries_, sequence, {}, [](const SharedEntry& e) { return e->sequence; });
  return {first, entries_.end()};
}

async::BroadcastReceiver<SharedEntry> GameFeed::subscribe() const { return live_.subscribe(); }

async::WatchReceiver<std::uint64_t> GameFeed::appended() const { return appended_.subscribe(); }

void strip_roblox_image_id(json::Value& event) {
  const auto gift = event.find("gift");
  if (gift != event.end() && gift->is_object()) (*gift)["roblox_image_id"] = nullptr;
}

std::optional<std::uint64_t> json_u64_at(const json::Value& value, std::string_view pointer) {
  const json::Value* found = at_pointer(value, pointer);
  if (found == nullptr || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  const auto signed_value = found->get<std::int64_t>();
  if (signed_value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(signed_value);
}

std::string json_text_at(const json::Value& value, std::string_view pointer) {
  const json::Value* found = at_pointer(value, pointer);
  return found != nullptr && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace qv::local_api
