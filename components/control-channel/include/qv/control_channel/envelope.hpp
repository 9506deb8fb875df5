// qv/control_channel/envelope.hpp - the control envelope: received text in, outbound text out.
//
// Every control message is one JSON text of four keys, `v` (1), `type`, `id` and `data` (an
// object); received envelopes may also come as a four-element array in that order. Unknown keys
// are skipped and a repeated key fails, in the envelope and in every payload record. A type this
// agent does not know decodes to `UnknownMessage`, which is not an error.
// Outbound, `data` keys come in ascending byte order, the envelope keys in the order above, the
// id is a fresh version-7 UUID from one process-wide generator, and the text is compact.
//
// Lives on: any thread (pure functions; the id generator takes a lock).
// Errors: EnvelopeDecodeError (decoding), EncodeError (a text that is not UTF-8).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "qv/control_channel/error.hpp"
#include "qv/control_channel/messages.hpp"
#include "qv/json/node.hpp"

namespace qv::control_channel {

[[nodiscard]] std::expected<ServerMessage, EnvelopeDecodeError> decode_envelope(std::string_view text);

// The same for an envelope already parsed (an element of a poll answer).
[[nodiscard]] std::expected<ServerMessage, EnvelopeDecodeError> decode_envelope_node(const json::Node& envelope);

[[nodiscard]] std::expected<std::string, EncodeError> encode_outbound(const OutboundMessage& message);

// A new message id: a version-7 UUID from the process-wide generator, increasing across threads.
[[nodiscard]] Uuid next_message_id();

}  // namespace qv::control_channel
