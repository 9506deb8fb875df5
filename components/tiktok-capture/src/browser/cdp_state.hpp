// qv/tiktok_capture/browser/cdp_state.hpp - the shared state of one DevTools connection (private).
//
// Held by every CdpClient copy and by the connection's reader task. The pending table and the
// method set each have their own short mutex, never held together and never across a wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/json/value.hpp"
#include "qv/tiktok_capture/browser/cdp_client.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"

namespace qv::tiktok_capture {

// A reply's "result", or the text of its error.
using CdpReply = std::expected<json::Value, std::string>;

struct CdpClient::State {
  State(async::Clock& clock_in, CdpOptions options_in, async::QueueSender<std::string> outgoing_in,
        CdpEvents events_in)
      : clock(clock_in), options(options_in), outgoing(std::move(outgoing_in)), events(std::move(events_in)) {}

  async::Clock& clock;
  const CdpOptions options;
  async::QueueSender<std::string> outgoing;  // drained by the writer task

  std::mutex pending_mutex;
  std::unordered_map<std::uint64_t, async::QueueSender<CdpReply>> pending;  // one-slot reply queues

  std::atomic<std::uint64_t> next_id{1};
  std::atomic<bool> closed{false};
  std::atomic<std::uint64_t> dropped_events{0};

  mutable std::mutex methods_mutex;
  std::set<std::string> methods;

  mutable std::mutex events_mutex;
  std::optional<CdpEvents> events;
};

// One text message from Chrome: a reply goes to its waiting call (or is dropped), an event to the
// event queue (or is counted as dropped when the queue is full), a binary WebSocket frame event
// with its frame decoded by `frames` when it can; anything else is ignored.
void handle_cdp_message(CdpClient::State& state, std::string_view text, async::QueueSender<CdpEvent>& events,
                        FrameDecoder& frames);

}  // namespace qv::tiktok_capture
