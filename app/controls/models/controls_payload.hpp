// controls/models/controls_payload.hpp - a game's controls document as the agent keeps it.
//
// Ten keys, read and written in this order. Reading: unknown keys are skipped; `game_id` is
// required; `values` and `settings` must be objects and `overridden_gift_ids` a list of texts
// (absent: empty); null is accepted only for the four optional texts and for `controls` and
// `i18n`; a key given twice in a text fails. Writing: compact, all ten keys always present,
// absent texts as null, the members of every object inside `controls`, `i18n`, `values` and
// `settings` in ascending byte order. The same writer makes the stored `response_json` and the
// commands' results.
//
// Lives on: any thread (plain values).
// Errors: the reader's English text (qv::json::ReadError).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/json/json.hpp"

namespace qv::app::controls {

struct ControlsPayload {
  std::string game_id;
  std::optional<std::string> definition_version;
  json::Value controls;
  json::Value i18n;
  std::optional<std::string> base_lang;
  json::Value values = json::Value::object();
  json::Value settings = json::Value::object();
  std::optional<std::string> settings_version;
  std::optional<std::string> updated_at;
  std::vector<std::string> overridden_gift_ids;

  friend bool operator==(const ControlsPayload&, const ControlsPayload&) = default;
};

namespace detail {
[[nodiscard]] std::expected<json::Value, json::ReadError> read_object(json::NodeView view);
}

constexpr auto json_shape(std::type_identity<ControlsPayload>) {
  using P = ControlsPayload;
  constexpr auto object = [](json::NodeView view) { return detail::read_object(view); };
  return json::record<P>("ControlsPayload", json::field("game_id", &P::game_id),
                         json::field("definition_version", &P::definition_version),
                         json::field("controls", &P::controls, json::kDefault),
                         json::field("i18n", &P::i18n, json::kDefault), json::field("base_lang", &P::base_lang),
                         json::field("values", &P::values, json::kDefault, object),
                         json::field("settings", &P::settings, json::kDefault, object),
                         json::field("settings_version", &P::settings_version),
                         json::field("updated_at", &P::updated_at),
                         json::field("overridden_gift_ids", &P::overridden_gift_ids, json::kDefault));
}

// The document of a cloud answer.
[[nodiscard]] std::expected<ControlsPayload, std::string> read_controls(const json::Value& answer);
// The document of a stored text.
[[nodiscard]] std::expected<ControlsPayload, std::string> read_controls_text(std::string_view text);

[[nodiscard]] json::OrderedValue controls_json(const ControlsPayload& payload);
[[nodiscard]] std::string controls_text(const ControlsPayload& payload);

}  // namespace qv::app::controls
