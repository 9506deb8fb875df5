// qv/tiktok_decoder/frame.hpp - one push frame's bytes to the list of messages worth handling.
//
// `decode_frame` reads the `PushFrame`, keeps only "msg" frames, inflates a gzip payload (capped,
// see gzip.hpp), reads the `FetchResult` batch and drops a batch marked is_first. Of its messages
// it drops those marked is_history, those without a method and those whose common part does not
// read; the others come back in batch order with the id and room of their common part (negatives
// and a missing part read as 0). Only the common part is read here, so a message of another room
// is never decoded in full.
//
// `DecodedFrame` is such a list decoded ahead, on another task than the one that normalises it,
// together with the bytes its messages point into.
//
// Lives on: any thread (stateless; the caller owns the buffers). A DecodedFrame is immutable.
// Errors: qv::tiktok_decoder::Error: Code::InvalidProtobuf for the frame or the batch,
// Code::InvalidGzip for the payload.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "qv/tiktok_decoder/error.hpp"
#include "qv/tiktok_decoder/wire_reader.hpp"

namespace qv::tiktok_decoder {

// A message as normalisation receives it. Views into the frame's bytes or the inflate buffer.
struct DecodedMessage {
  std::string_view method;
  ByteView payload;
  std::uint64_t id = 0;       // 0: the message has no id
  std::uint64_t room_id = 0;  // 0: the message names no room
};

// `frame` and `inflated` must outlive the returned views; `inflated` is reused between frames.
// Frames of another payload type and first batches give an empty list.
[[nodiscard]] std::expected<std::vector<DecodedMessage>, Error> decode_frame(ByteView frame,
                                                                            std::vector<std::uint8_t>& inflated);

class DecodedFrame {
 public:
  // Decodes `frame` as decode_frame does, inflating into `scratch` (reused between frames); an
  // inflated payload is then copied out at its own size and the frame's bytes are let go.
  DecodedFrame(std::vector<std::uint8_t> frame, std::vector<std::uint8_t>& scratch);
  DecodedFrame(const DecodedFrame&) = delete;  // the messages point into this object's bytes
  DecodedFrame& operator=(const DecodedFrame&) = delete;

  [[nodiscard]] const std::expected<std::vector<DecodedMessage>, Error>& messages() const noexcept { return messages_; }

 private:
  std::vector<std::uint8_t> bytes_;  // the frame, or its inflated payload
  std::expected<std::vector<DecodedMessage>, Error> messages_;
};

}  // namespace qv::tiktok_decoder
