// qv/tiktok_decoder/frame.cpp - frame, payload and batch reading, and the per-message common part.
#include "qv/tiktok_decoder/frame.hpp"

#include <optional>
#include <utility>

#include "qv/tiktok_decoder/gzip.hpp"
#include "qv/tiktok_decoder/messages.hpp"
#include "wire_counts.hpp"

namespace qv::tiktok_decoder {
namespace {

// The batch bytes of a "msg" frame (nullopt for another payload type); a gzip payload is inflated
// into `inflated`.
struct Payload {
  // A view into the frame or into the inflate buffer, so it holds only while that storage is left
  // unchanged.
  ByteView bytes;
  bool inflated = false;
};
std::expected<std::optional<Payload>, Error> frame_payload(ByteView frame, std::vector<std::uint8_t>& inflated) {
  auto push = wire::read<PushFrame>(frame);
  if (!push) return std::unexpected(std::move(push.error()));
  // Another payload type is no error: decode_frame turns this nullopt into an empty list.
  if (push->payload_type != "msg") return std::nullopt;
  if (!is_gzip(push->payload)) return Payload{push->payload, false};
  auto done = inflate_gzip(push->payload, inflated);
  if (!done) return std::unexpected(std::move(done.error()));
  return Payload{*done, true};
}

std::expected<std::vector<DecodedMessage>, Error> read_batch(ByteView payload) {
  auto batch = wire::read<FetchResult>(payload);
  if (!batch) return std::unexpected(std::move(batch.error()));
  std::vector<DecodedMessage> messages;
  // A batch marked is_first yields no messages, even if it carries some.
  if (batch->is_first) return messages;

  messages.reserve(batch->messages.size());
  for (const BaseMessage& message : batch->messages) {
    if (message.is_history || message.method.empty()) continue;
    auto header = wire::read<MessageHeader>(message.payload);
    // An unreadable header drops this message alone; the rest of the batch is still read.
    if (!header) continue;
    // Both ids stay 0 when the header has no base. The normalizer takes message id 0 as "no id":
    // it skips the duplicate check and generates an event id.
    DecodedMessage decoded{message.method, message.payload, 0, 0};
    if (header->base) {
      decoded.id = non_negative(header->base->message_id);
      decoded.room_id = non_negative(header->base->room_id);
    }
    messages.push_back(decoded);
  }
  return messages;
}

}  // namespace

std::expected<std::vector<DecodedMessage>, Error> decode_frame(ByteView frame, std::vector<std::uint8_t>& inflated) {
  auto payload = frame_payload(frame, inflated);
  if (!payload) return std::unexpected(std::move(payload.error()));
  if (!*payload) return std::vector<DecodedMessage>{};
  return read_batch((*payload)->bytes);
}

DecodedFrame::DecodedFrame(std::vector<std::uint8_t> frame, std::vector<std::uint8_t>& scratch)
    : bytes_(std::move(frame)) {
  auto payload = frame_payload(bytes_, scratch);
  if (!payload) {
    messages_ = std::unexpected(std::move(payload.error()));
    return;
  }
  if (!*payload) return;
  ByteView batch = (*payload)->bytes;
  if ((*payload)->inflated) {
    // The scratch buffer belongs to the caller and may be overwritten by a later frame, so the
    // inflated batch is copied into bytes_. The compressed frame held there is no longer needed.
    // The view must then be pointed at bytes_ before read_batch runs, or it would still refer to
    // scratch.
    bytes_.assign(batch.begin(), batch.end());
    batch = bytes_;
  }
  messages_ = read_batch(batch);
}

}  // namespace qv::tiktok_decoder
