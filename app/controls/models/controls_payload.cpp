// controls/models/controls_payload.cpp - reading and writing the controls document.
#include "controls/models/controls_payload.hpp"

namespace qv::app::controls {

namespace detail {

// Converts between the controls document and JSON, with one shape serving cloud answers and stored
// texts alike. This check runs for `values` and `settings`: an explicit null is refused like a
// list or a number, while an absent key keeps its empty object.
std::expected<json::Value, json::ReadError> read_object(json::NodeView view) {
  if (view.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(view, "a map"));
  return view.to_value();
}

}  // namespace detail

std::expected<ControlsPayload, std::string> read_controls(const json::Value& answer) {
  auto payload = json::read_value<ControlsPayload>(answer);
  if (!payload) return std::unexpected(payload.error().message);
  return std::move(*payload);
}

std::expected<ControlsPayload, std::string> read_controls_text(std::string_view text) {
  auto payload = json::read_text<ControlsPayload>(text);
  if (!payload) return std::unexpected(payload.error().message);
  return std::move(*payload);
}

json::OrderedValue controls_json(const ControlsPayload& payload) { return json::write(payload); }

// Built on controls_json so that the stored text and a command's result cannot drift apart.
std::string controls_text(const ControlsPayload& payload) { return json::to_text(controls_json(payload)); }

}  // namespace qv::app::controls
