// voice/bridge.cpp - converting live events and feeding the reader.
#include "voice/bridge.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "qv/text/unicode.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {
namespace {

constexpr log::Target kLog{"voice"};

using tiktok_decoder::EventKind;

}  // namespace

std::optional<voice_chat::ChatItem> reader_item(const tiktok_decoder::LiveEvent& event, std::int64_t now_ms) {
  if (!event.user) return std::nullopt;
  voice_chat::ChatItem item;
  switch (event.type) {
    case EventKind::Comment: {
      if (!event.comment) return std::nullopt;
      const std::string_view text = text::trim(*event.comment);
      if (text.empty()) return std::nullopt;
      item.text = std::string(text);
      item.kind = voice_chat::ChatComment{};
      break;
    }
    case EventKind::Follow: item.kind = voice_chat::ChatFollow{}; break;
    case EventKind::Share: item.kind = voice_chat::ChatShare{}; break;
    case EventKind::Gift: {
      if (!event.gift) return std::nullopt;
      const std::uint64_t unit = std::min<std::uint64_t>(event.gift->diamonds_unit, std::numeric_limits<std::uint32_t>::max());
      item.kind = voice_chat::ChatGift{event.gift->name, std::max<std::uint32_t>(event.gift->count, 1),
                                       static_cast<std::uint32_t>(unit)};
      break;
    }
    default: return std::nullopt;
  }
  const tiktok_decoder::LiveUser& user = *event.user;
  item.id = event.id;
  item.user = user.user_id;
  item.nickname = text::trim(user.nickname).empty() ? user.unique_id : user.nickname;
  item.badges = {user.badges.fan_club_level, user.badges.moderator, user.badges.subscriber, user.badges.follower,
                 user.badges.top_gifter};
  const auto ts = text::parse_rfc3339_ms(event.ts);
  item.ts_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(ts ? *ts : now_ms, 0));
  return item;
}

bool VoiceBridge::push_event(voice_chat::ChatItem item) const {
  const RuntimeHandle runtime = service_->runtime();
  return runtime && runtime->push_reader_event(std::move(item));
}

void VoiceBridge::live_started() const {
  service_->set_live(true);
  if (const RuntimeHandle runtime = service_->runtime()) runtime->reset_reader();
}

void VoiceBridge::live_ended() const {
  service_->set_live(false);
  if (const RuntimeHandle runtime = service_->runtime()) runtime->clear_reader_queue();
  if (after_live_) after_live_();
}

boost::asio::awaitable<void> voice_bridge_task(tiktok_capture::CaptureBus bus, VoiceBridge bridge,
                                               std::function<std::int64_t()> now_ms) {
  auto receiver = co_await bus.subscribe();
  for (;;) {
    auto next = co_await receiver.recv();
    if (!next) break;
    const tiktok_capture::CaptureEvent& event = **next;
    if (const auto* live = std::get_if<tiktok_decoder::LiveEvent>(&event)) {
      if (auto item = reader_item(*live, now_ms())) bridge.push_event(std::move(*item));
    } else if (std::holds_alternative<tiktok_capture::LiveStarted>(event)) {
      bridge.live_started();
    } else if (std::holds_alternative<tiktok_capture::LiveEnded>(event)) {
      bridge.live_ended();
    }
  }
  kLog.info("voice.bridge_closed");
}

}  // namespace qv::app::voice
