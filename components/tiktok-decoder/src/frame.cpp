// qv/tiktok_decoder/frame.cpp - frame, payload and batch reading, and the per-message common part.
#include "qv/tiktok_decoder/frame.hpp"

#include "qv/tiktok_decoder/gzip.hpp"
#include "qv/tiktok_decoder/messages.hpp"

namespace qv::tiktok_decoder {
namespace {

std::uint64_t non_negative(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

}  // namespace

std::expected<std::vector<DecodedMessage>, Error> decode_frame(ByteView frame, std::vector<std::uint8_t>& inflated) {
  auto push = wire::read<PushFrame>(frame);
  if (!push) return std::unexpected(std::move(push.error()));
  if (push->payload_type != "msg") return std::vector<DecodedMessage>{};

  ByteView payload = push->payload;
  if (is_gzip(payload)) {
    auto done = inflate_gzip(payload, inflated);
    if (!done) return std::unexpected(std::move(done.error()));
    payload = *done;
  }

  auto batch = wire::read<FetchResult>(payload);
  if (!batch) return std::unexpected(std::move(batch.error()));
  std::vector<DecodedMessage> messages;
  if (batch->is_first) return messages;

  messages.reserve(batch->messages.size());
  for (const BaseMessage& message : batch->messages) {
    if (message.is_history || message.method.empty()) continue;
    auto header = wire::read<MessageHeader>(message.payload);
    if (!header) continue;
    DecodedMessage decoded{message.method, message.payload, 0, 0};
    if (header->base) {
      decoded.id = non_negative(header->base->message_id);
      decoded.room_id = non_negative(header->base->room_id);
    }
    messages.push_back(decoded);
  }
  return messages;
}

}  // namespace qv::tiktok_decoder
