// qv/tiktok_capture/browser/cdp_messages.cpp - telling replies from events in what Chrome sends.
#include <optional>
#include <string>
#include <utility>

#include "cdp_state.hpp"
#include "qv/json/parse_value.hpp"

namespace qv::tiktok_capture {
namespace {

// A reply's id: a non-negative JSON integer.
std::optional<std::uint64_t> reply_id(const json::Value& message) {
  // No usable id means the message is tried as an event. A negative number, a fraction or a quoted
  // "7" does not count as an id.
  const auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

// An error takes precedence over a result. An error without a text message becomes "error", and a
// reply with neither field succeeds with null.
CdpReply reply_of(json::Value& message) {
  const auto error = message.find("error");
  if (error != message.end()) {
    if (error->is_object()) {
      const auto text = error->find("message");
      if (text != error->end() && text->is_string()) return std::unexpected(text->get<std::string>());
    }
    return std::unexpected(std::string("error"));
  }
  const auto result = message.find("result");
  if (result == message.end()) return json::Value();
  // Moves the result out to avoid copying a large tree; the message must not be read for it
  // afterwards.
  return std::move(*result);
}

void deliver_reply(CdpClient::State& state, std::uint64_t id, CdpReply reply) {
  std::optional<async::QueueSender<CdpReply>> slot;
  {
    std::lock_guard lock(state.pending_mutex);
    const auto it = state.pending.find(id);
    if (it == state.pending.end()) return;  // unknown, or its call already timed out
    // The sender is moved out under the lock and used after it, so the mutex is not held while
    // sending.
    slot.emplace(std::move(it->second));
    state.pending.erase(it);
  }
  // A call that went away meanwhile has closed its slot; the reply is dropped then.
  [[maybe_unused]] const async::TrySend sent = slot->try_send(std::move(reply));
}

}  // namespace

void handle_cdp_message(CdpClient::State& state, std::string_view text, async::QueueSender<CdpEvent>& events,
                        FrameDecoder& frames) {
  auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_object()) return;
  json::Value& message = *parsed;
  // Tested before the method, so a message with a valid id is never queued as an event.
  if (const auto id = reply_id(message)) {
    deliver_reply(state, *id, reply_of(message));
    return;
  }
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) return;
  CdpEvent event;
  event.method = method->get<std::string>();
  const auto session = message.find("sessionId");
  if (session != message.end() && session->is_string()) event.session_id = session->get<std::string>();
  const auto params = message.find("params");
  if (params != message.end()) event.params = std::move(*params);
  // Runs after the parameters are in place and before the event is moved into the queue.
  frames.decode_ahead(event);
  // Never waits: a slow event consumer must not stop the reader from delivering replies. Only a
  // full queue is counted, not a closed one.
  if (events.try_send(std::move(event)) == async::TrySend::Full) state.dropped_events.fetch_add(1);
}

}  // namespace qv::tiktok_capture
