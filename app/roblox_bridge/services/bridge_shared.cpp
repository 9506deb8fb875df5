// roblox_bridge/services/bridge_shared.cpp - the shared fields, the status snapshot and the live port.
#include "roblox_bridge/services/bridge_shared.hpp"

#include <utility>

namespace qv::app::roblox_bridge {
namespace {

std::optional<std::string> text_of(const std::optional<text::Uuid>& id) {
  if (!id) return std::nullopt;
  return id->to_string();
}

}  // namespace

std::shared_ptr<roblox_uplink::Uplink> BridgeShared::uplink() const {
  std::lock_guard lock(mutex_);
  return uplink_;
}

std::shared_ptr<roblox_uplink::Uplink> BridgeShared::install(std::shared_ptr<roblox_uplink::Uplink> uplink) {
  std::lock_guard lock(mutex_);
  tracked_live_.reset();
  std::swap(uplink_, uplink);
  return uplink;
}

std::shared_ptr<roblox_uplink::Uplink> BridgeShared::remove() {
  std::lock_guard lock(mutex_);
  tracked_live_.reset();
  return std::exchange(uplink_, nullptr);
}

std::optional<LiveChange> BridgeShared::track_live(std::optional<std::string> current) {
  std::lock_guard lock(mutex_);
  if (tracked_live_ == current) return std::nullopt;
  LiveChange change{std::exchange(tracked_live_, current), std::move(current), uplink_};
  return change;
}

void BridgeShared::set_hello_live(std::optional<std::string> live_id) {
  std::lock_guard lock(mutex_);
  hello_live_ = std::move(live_id);
}

std::optional<std::string> BridgeShared::hello_live() const {
  std::lock_guard lock(mutex_);
  return hello_live_;
}

BridgeStatus BridgeShared::bridge_status() const {
  const std::shared_ptr<roblox_uplink::Uplink> current = uplink();
  if (!current) return BridgeStatus{};
  roblox_uplink::UplinkSnapshot snapshot = current->snapshot();
  BridgeStatus status{true, std::move(snapshot.live_id), snapshot.live_confirmed, {}};
  status.games.reserve(snapshot.games.size());
  for (roblox_uplink::GameSnapshot& game : snapshot.games) {
    std::optional<MailboxReport> mailbox;
    if (game.mailbox) mailbox = MailboxReport{game.mailbox->pending_events, game.mailbox->pending_bytes, game.mailbox->ack};
    status.games.push_back(GameStatus{std::move(game.game_id), std::move(game.session_id),
                                      std::string(roblox_uplink::state_name(game.state)), std::move(game.last_code),
                                      std::move(mailbox)});
  }
  return status;
}

void SharedLivePort::set_hello_live(std::optional<text::Uuid> live_id) { shared_->set_hello_live(text_of(live_id)); }

void SharedLivePort::push_summary_live(std::optional<text::Uuid> live_id) {
  if (const std::shared_ptr<roblox_uplink::Uplink> uplink = shared_->uplink()) uplink->note_pending_live(text_of(live_id));
}

}  // namespace qv::app::roblox_bridge
