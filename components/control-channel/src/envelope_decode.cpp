// control_channel/src/envelope_decode.cpp - from a received text to a ServerMessage.
#include <array>
#include <string_view>
#include <utility>

#include "payload_shapes.hpp"
#include "qv/control_channel/envelope.hpp"

namespace qv::control_channel {

std::expected<Uuid, json::ReadError> UuidReader::operator()(json::NodeView view) const {
  constexpr std::string_view kExpected = "a formatted UUID string";
  if (view.kind() != json::Kind::String) return std::unexpected(json::invalid_type(view, kExpected));
  auto parsed = Uuid::parse_any_form(view.string());
  if (!parsed) return std::unexpected(json::invalid_value(view, kExpected));
  return *parsed;
}

std::expected<ConfigVersions, json::ReadError> ConfigVersionsReader::operator()(json::NodeView view) const {
  if (view.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(view, "a map"));
  ConfigVersions out;
  auto walked = view.each_member([&](std::string_view key, json::NodeView value) -> std::expected<void, json::ReadError> {
    auto game_id = Uuid::parse_any_form(key);
    if (!game_id) return std::unexpected(json::invalid_value(json::string_text(key), "a formatted UUID string"));
    auto version = json::read_node<std::uint32_t>(value);
    if (!version) return std::unexpected(std::move(version.error()));
    out.insert_or_assign(*game_id, *version);
    return {};
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return out;
}

namespace {

using Decoded = std::expected<ServerMessage, json::ReadError>;
using PayloadDecoder = Decoded (*)(json::NodeView);

template <class T>
Decoded decode_payload(json::NodeView data) {
  auto payload = json::read_node<T>(data);
  if (!payload) return std::unexpected(std::move(payload.error()));
  return ServerMessage(std::move(*payload));
}

Decoded profiles_changed(json::NodeView) { return ServerMessage(ProfilesChanged{}); }

struct DecoderEntry {
  std::string_view type;
  PayloadDecoder decode;
};

constexpr std::array<DecoderEntry, 11> kDecoders{{
    {"hello", &decode_payload<ServerHello>},
    {"summary.ack", &decode_payload<SummaryAck>},
    {"ping", &decode_payload<Ping>},
    {"config.changed", &decode_payload<ConfigChanged>},
    {"settings.changed", &decode_payload<SettingsChanged>},
    {"roblox.session.started", &decode_payload<RobloxSession>},
    {"roblox.session.ended", &decode_payload<RobloxSessionEnded>},
    {"agent.update_available", &decode_payload<UpdateAvailable>},
    {"test.event", &decode_payload<TestEvent>},
    {"session.ended", &decode_payload<SessionEnded>},
    {"live_profiles.changed", &profiles_changed},
}};

// The payload of an envelope the head reader accepted: the member "data", or the fourth element.
const json::Node& data_node(const json::Node& envelope) {
  if (envelope.kind == json::Kind::Array) return envelope.items[3];
  for (std::size_t i = 0; i < envelope.keys.size(); ++i) {
    if (envelope.keys[i] == "data") return envelope.items[i];
  }
  return envelope;  // unreachable: the head reader requires `data`
}

EnvelopeDecodeError json_error(std::string message) {
  return {EnvelopeDecodeError::Kind::Json, std::move(message), 0, {}};
}

}  // namespace

std::expected<ServerMessage, EnvelopeDecodeError> decode_envelope_node(const json::Node& envelope) {
  auto head = json::read_node<EnvelopeHead>(json::NodeView(envelope));
  if (!head) return std::unexpected(json_error(std::move(head.error().message)));
  if (head->v != 1) {
    return std::unexpected(EnvelopeDecodeError{EnvelopeDecodeError::Kind::UnsupportedVersion, {}, head->v, {}});
  }
  if (head->data_kind != json::Kind::Object) {
    return std::unexpected(
        EnvelopeDecodeError{EnvelopeDecodeError::Kind::InvalidData, "data no es un objeto", 0, head->type});
  }
  for (const DecoderEntry& entry : kDecoders) {
    if (entry.type != head->type) continue;
    auto message = entry.decode(json::NodeView(data_node(envelope)));
    if (!message) {
      return std::unexpected(EnvelopeDecodeError{EnvelopeDecodeError::Kind::InvalidData,
                                                 std::move(message.error().message), 0, head->type});
    }
    return std::move(*message);
  }
  return ServerMessage(UnknownMessage{std::move(head->type)});
}

std::expected<ServerMessage, EnvelopeDecodeError> decode_envelope(std::string_view text) {
  auto root = json::parse_nodes(text);
  if (!root) return std::unexpected(json_error(std::move(root.error().message)));
  return decode_envelope_node(*root);
}

}  // namespace qv::control_channel
