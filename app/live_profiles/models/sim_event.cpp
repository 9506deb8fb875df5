// live_profiles/models/sim_event.cpp - filling the test fire's event.
#include "live_profiles/models/sim_event.hpp"

#include <algorithm>
#include <string_view>
#include <limits>

#include "qv/text/time_format.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::live_profiles {
namespace {

namespace la = live_actions;
using tiktok_decoder::EventKind;

std::optional<std::string> trimmed(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view text = text::trim(*value);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

SimKind kind_of_trigger(const la::Trigger& trigger) {
  switch (trigger.type()) {
    case la::TriggerType::Gift:
    case la::TriggerType::AnyGift:
      return SimKind::Gift;
    case la::TriggerType::Comment:
      return SimKind::Comment;
    case la::TriggerType::LikesEveryN:
      return SimKind::Like;
    case la::TriggerType::Follow:
      return SimKind::Follow;
    case la::TriggerType::Share:
      return SimKind::Share;
    case la::TriggerType::Subscribe:
      return SimKind::Subscribe;
    case la::TriggerType::Join:
      return SimKind::Join;
  }
  return SimKind::Gift;
}

EventKind event_kind(SimKind kind) {
  switch (kind) {
    case SimKind::Gift:
      return EventKind::Gift;
    case SimKind::Comment:
      return EventKind::Comment;
    case SimKind::Like:
      return EventKind::Like;
    case SimKind::Follow:
      return EventKind::Follow;
    case SimKind::Share:
      return EventKind::Share;
    case SimKind::Subscribe:
      return EventKind::Subscribe;
    case SimKind::Join:
      return EventKind::Join;
  }
  return EventKind::Gift;
}

std::string unique_id_of(const std::string& nickname) {
  std::string out = text::to_lower(nickname);
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

tiktok_decoder::LiveGift sim_gift(const SimEvent& sim, const la::Trigger* trigger) {
  const auto* gift_trigger = trigger ? std::get_if<la::GiftTrigger>(&trigger->kind) : nullptr;
  const auto* any_trigger = trigger ? std::get_if<la::AnyGiftTrigger>(&trigger->kind) : nullptr;
  tiktok_decoder::LiveGift gift;
  gift.gift_id = trimmed(sim.gift_id).value_or(gift_trigger ? gift_trigger->gift_id : "5655");
  gift.name = trimmed(sim.gift_name).value_or(gift.gift_id == "5655" ? "Rosa" : gift.gift_id);
  const std::uint64_t count = sim.count && *sim.count >= 1 ? *sim.count : 1;
  gift.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
  const std::uint64_t threshold = gift_trigger ? gift_trigger->min_diamonds : any_trigger ? any_trigger->min_diamonds : 0;
  gift.diamonds_unit = std::max<std::uint64_t>(1, (threshold + count - 1) / count);
  gift.diamonds_total = gift.diamonds_unit > std::numeric_limits<std::uint64_t>::max() / count
                            ? std::numeric_limits<std::uint64_t>::max()
                            : count * gift.diamonds_unit;
  return gift;
}

}  // namespace

la::RuleEvent build_sim_event(const SimEvent& sim, const la::Rule* rule, std::int64_t now_ms,
                              const std::string& event_id) {
  const la::Trigger* trigger = rule ? &rule->trigger : nullptr;
  const SimKind kind = sim.kind.value_or(trigger ? kind_of_trigger(*trigger) : SimKind::Gift);
  const std::string nickname = trimmed(sim.nickname).value_or("Tester");

  la::RuleEvent event;
  event.id = "test:" + event_id;
  event.ts = text::format_utc_millis(now_ms);
  event.live_id = "test";
  event.room_id = "test";
  event.test = true;
  event.kind = event_kind(kind);
  tiktok_decoder::LiveUser user;
  user.user_id = "test";
  user.nickname = nickname;
  user.unique_id = unique_id_of(nickname);
  user.badges.follower = true;
  event.user = std::move(user);
  switch (kind) {
    case SimKind::Gift:
      event.gift = sim_gift(sim, trigger);
      break;
    case SimKind::Comment: {
      const auto* comment = trigger ? std::get_if<la::CommentTrigger>(&trigger->kind) : nullptr;
      event.comment = trimmed(sim.comment).value_or(comment ? comment->text : "GG");
      break;
    }
    case SimKind::Like: {
      const auto* likes = trigger ? std::get_if<la::LikesEveryNTrigger>(&trigger->kind) : nullptr;
      const std::uint64_t count = std::max<std::uint64_t>(1, sim.likes.value_or(likes ? likes->n : 100));
      event.like = tiktok_decoder::LiveLike{count, count};
      break;
    }
    case SimKind::Subscribe:
      event.subscribe_months = 1;
      break;
    default:
      break;
  }
  return event;
}

}  // namespace qv::app::live_profiles
