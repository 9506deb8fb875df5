// overlays/overlay.hpp - one overlay as the streamer configured it, and the stored overlay list.
//
// The same JSON object is the argument of a save, an element of the stored list (setting
// "overlays") and an item of the configuration view. Reading fails on a missing required key
// ("missing field `kind`") or a number outside its width; other keys are ignored. The stored form
// is a bare JSON array whose objects list their keys in byte order, `accent` null when absent.
//
// Lives on: any thread (plain values, pure functions).
// Errors: qv::json::ReadError from the JSON reader.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "overlays/params.hpp"
#include "qv/json/error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

struct Overlay {
  std::uint32_t id = 0;  // unique in the list; 0 in a save asks for a new overlay
  std::string name;
  std::string kind;   // id of a kind of the package
  std::string style;  // id of a design of the package
  std::string title;
  std::uint8_t count = 0;  // rows shown
  std::optional<std::string> accent;  // "#" and six lower-case hexadecimal digits
  ParamMap params;                    // the kind's parameters by control-field key

  friend bool operator==(const Overlay&, const Overlay&) = default;
};

constexpr auto json_shape(std::type_identity<Overlay>) {
  using json::field;
  return json::record<Overlay>("Overlay", field("id", &Overlay::id), field("name", &Overlay::name),
                               field("kind", &Overlay::kind), field("style", &Overlay::style),
                               field("title", &Overlay::title), field("count", &Overlay::count),
                               field("accent", &Overlay::accent), field("params", &Overlay::params, json::kDefault));
}

// The stored list: a JSON array of overlay objects; one bad element fails the whole value.
[[nodiscard]] std::expected<std::vector<Overlay>, json::ReadError> read_overlay_list(const json::Value& stored);
[[nodiscard]] json::Value stored_overlay_list(const std::vector<Overlay>& overlays);

}  // namespace qv::app::overlays
