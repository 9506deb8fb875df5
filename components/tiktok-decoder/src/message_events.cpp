// qv/tiktok_decoder/message_events.cpp - the event of each known method with a viewer: gifts and streaks,
// comments, likes, joins, follows and shares, subscriptions.
#include <algorithm>
#include <string>

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/tiktok_decoder/live_user.hpp"
#include "qv/tiktok_decoder/messages.hpp"
#include "qv/tiktok_decoder/normalizer.hpp"
#include "wire_counts.hpp"

namespace qv::tiktok_decoder {
namespace {

// Builds the event for each message that comes from a viewer. Each handler reads its own payload
// type, drops what should not become an event, calls with_user for the part shared by all kinds,
// and then fills in its own field with limited values. std::monostate means "no event" and covers
// unreadable payloads as well as ignored ones. Gifts also go through streaks_, which holds state
// between messages, so their result depends on the gifts seen before.
constexpr log::Target kLog{"capture"};

constexpr std::int32_t kMaxPlainCount = 1'000'000;
constexpr std::int32_t kMaxDiamonds = 1'000'000;
constexpr std::size_t kMaxGiftName = 128;
constexpr std::size_t kMaxComment = 1000;
constexpr std::int32_t kMaxLikeCount = 1'000'000;
constexpr std::int64_t kMaxLikeTotal = 1'000'000'000'000;
constexpr std::int64_t kMaxMonths = 1200;

}  // namespace

// Gives monostate when the user is absent or build_live_user refuses it. Handlers that add a field
// must therefore test the outcome with get_if first. The event is built last, so no id is
// generated for a refused user.
NormalizeOutcome MessageNormalizer::with_user(EventKind kind, const DecodedMessage& message,
                                              const std::optional<User>& user, const text::Uuid& live_id,
                                              FrameTime time) {
  if (!user) return std::monostate{};
  auto live_user = build_live_user(*user, default_avatar_url_);
  if (!live_user) return std::monostate{};
  LiveEvent event = base_event(kind, message.id, message.room_id, live_id, time.wall_ms);
  event.user = std::move(*live_user);
  return event;
}

NormalizeOutcome MessageNormalizer::gift(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time) {
  auto read = wire::read<GiftMessage>(message.payload);
  if (!read) return std::monostate{};
  const GiftMessage& msg = *read;
  // The id inside the nested gift wins if it is at least 1; otherwise the message's own gift_id is
  // used.
  const std::int64_t gift_id = msg.gift && msg.gift->id >= 1 ? msg.gift->id : msg.gift_id;
  if (gift_id < 1) return std::monostate{};

  NormalizeOutcome outcome = with_user(EventKind::Gift, message, msg.from_user, live_id, time);
  auto* event = std::get_if<LiveEvent>(&outcome);
  // Must stay ahead of the streak key: past this point from_user is known to be present with a
  // positive id, which the key reads without a check.
  if (event == nullptr) return outcome;

  LiveGift gift;
  gift.gift_id = std::to_string(gift_id);
  gift.streakable = msg.gift && msg.gift->type == 1;
  const StreakKey key{static_cast<std::uint64_t>(msg.from_user->id), gift_id, non_negative(msg.group_id)};
  if (gift.streakable) {
    auto step = streaks_.advance(key, msg.repeat_count, msg.repeat_end == 1, time.mono_ms);
    // No step means nothing to report, so the event already prepared is dropped.
    if (!step) return std::monostate{};
    // The count takes only the new units, and the total goes into the streak. LiveCounters adds up
    // the counts of all events, so a running total here would be added again at every step.
    gift.count = step->new_units;
    gift.streak = LiveStreak{std::to_string(key.group_id), step->total, step->ended};
  } else {
    // A gift outside a streak counts at least once: a repeat_count of 0 gives 1, and 2,000,000
    // gives 1,000,000.
    gift.count = static_cast<std::uint32_t>(std::clamp(msg.repeat_count, 1, kMaxPlainCount));
  }

  const std::string_view name = msg.gift ? text::trim(msg.gift->name) : std::string_view();
  // A name that is blank after trimming is replaced by the gift id.
  gift.name = name.empty() ? gift.gift_id : std::string(text::truncate_scalars(name, kMaxGiftName));
  gift.diamonds_unit = msg.gift ? static_cast<std::uint64_t>(std::clamp(msg.gift->diamond_count, 0, kMaxDiamonds)) : 0;
  // Prices this event's units only: 3 units at 5 diamonds give 15, whatever the streak total is.
  gift.diamonds_total = gift.diamonds_unit * gift.count;

  std::optional<std::string_view> image;
  if (msg.gift) {
    image = first_usable_url(msg.gift->image);
    if (!image) image = first_usable_url(msg.gift->icon);
  }
  // With no usable image or icon, the address is built from the id: gift 42 ends in "42.png".
  gift.image_url = image ? std::string(*image) : gift_image_prefix_ + gift.gift_id + ".png";

  event->gift = std::move(gift);
  // Runs after the gift is moved in, so remember receives the complete event. From here on the
  // local gift is moved from, hence event->gift. An ended streak is not remembered.
  if (event->gift->streak && !event->gift->streak->ended) streaks_.remember(key, *event);
  return outcome;
}

NormalizeOutcome MessageNormalizer::chat(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time) {
  auto msg = wire::read<ChatMessage>(message.payload);
  // An empty comment gives no event.
  if (!msg || msg->content.empty()) return std::monostate{};
  NormalizeOutcome outcome = with_user(EventKind::Comment, message, msg->user, live_id, time);
  if (auto* event = std::get_if<LiveEvent>(&outcome)) {
    event->comment = std::string(text::truncate_scalars(msg->content, kMaxComment));
  }
  return outcome;
}

NormalizeOutcome MessageNormalizer::like(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time) {
  auto msg = wire::read<LikeMessage>(message.payload);
  if (!msg || msg->count <= 0) return std::monostate{};
  NormalizeOutcome outcome = with_user(EventKind::Like, message, msg->user, live_id, time);
  if (auto* event = std::get_if<LiveEvent>(&outcome)) {
    // The count is already positive here and needs only an upper limit. The total may arrive
    // negative and then becomes 0.
    event->like = LiveLike{static_cast<std::uint64_t>(std::min(msg->count, kMaxLikeCount)),
                           static_cast<std::uint64_t>(std::clamp<std::int64_t>(msg->total, 0, kMaxLikeTotal))};
  }
  return outcome;
}

NormalizeOutcome MessageNormalizer::member(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time) {
  auto msg = wire::read<MemberMessage>(message.payload);
  // Only action 1 is a join; other member actions give no event.
  if (!msg || msg->action != 1) return std::monostate{};
  return with_user(EventKind::Join, message, msg->user, live_id, time);
}

NormalizeOutcome MessageNormalizer::social(const DecodedMessage& message, const text::Uuid& live_id, FrameTime time) {
  auto msg = wire::read<SocialMessage>(message.payload);
  if (!msg) return std::monostate{};
  if (msg->action == 1) return with_user(EventKind::Follow, message, msg->user, live_id, time);
  if (msg->action == 3) return with_user(EventKind::Share, message, msg->user, live_id, time);
  const std::string_view key =
      msg->base && msg->base->display_text ? msg->base->display_text->key : std::string_view();
  // Other actions leave only a debug line with the action and the display text key, which is empty
  // if the message has none.
  kLog.debug("capture.social.ignored", {{"action", msg->action}, {"key", key}});
  return std::monostate{};
}

NormalizeOutcome MessageNormalizer::sub_notify(const DecodedMessage& message, const text::Uuid& live_id,
                                               FrameTime time) {
  auto msg = wire::read<SubNotifyMessage>(message.payload);
  if (!msg) return std::monostate{};
  NormalizeOutcome outcome = with_user(EventKind::Subscribe, message, msg->user, live_id, time);
  if (auto* event = std::get_if<LiveEvent>(&outcome)) {
    // A month count of 0 or less is reported as 1, so a subscription always shows at least one
    // month.
    event->subscribe = static_cast<std::uint32_t>(std::clamp<std::int64_t>(msg->sub_month, 1, kMaxMonths));
  }
  return outcome;
}

}  // namespace qv::tiktok_decoder
