// voice/bridge.hpp - the live chat bridge: capture-bus events into the chat reader.
//
// `reader_item` turns a comment, follow, share or gift that carries a user into a reader item
// (likes, subscriptions, joins and viewer counts give nothing). `voice_bridge_task` reads the
// capture bus at bus speed for the life of the process: items go into the running runtime's
// reader inbox, which never waits (a full inbox drops the item and counts it); a live start resets
// the reader and a live end clears it, both in arrival order and without waiting (they only
// raise cancel flags and post to the reader's planner, which runs them in that order), and each
// sets or clears the service's live flag; a live end also schedules the quality step.
//
// Lives on: the bridge task (one coroutine on the runtime); `reader_item` on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "qv/tiktok_capture/capture_bus.hpp"
#include "qv/voice_chat/chat_item.hpp"

namespace qv::app::voice {

class VoiceService;

[[nodiscard]] std::optional<voice_chat::ChatItem> reader_item(const tiktok_decoder::LiveEvent& event,
                                                              std::int64_t now_ms);

class VoiceBridge {
 public:
  // `after_live` runs once per live end, also without a runtime (the delayed quality step).
  VoiceBridge(std::shared_ptr<VoiceService> service, std::function<void()> after_live)
      : service_(std::move(service)), after_live_(std::move(after_live)) {}
  // False when no runtime runs or its inbox did not take the item.
  bool push_event(voice_chat::ChatItem item) const;
  void live_started() const;
  void live_ended() const;

 private:
  std::shared_ptr<VoiceService> service_;
  std::function<void()> after_live_;
};

// Ends when the bus closes, logging "voice.bridge_closed".
[[nodiscard]] boost::asio::awaitable<void> voice_bridge_task(tiktok_capture::CaptureBus bus, VoiceBridge bridge,
                                                             std::function<std::int64_t()> now_ms);

}  // namespace qv::app::voice
