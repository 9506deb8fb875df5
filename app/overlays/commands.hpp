// overlays/commands.hpp - the five overlay commands of the UI.
//
// `overlays_list`, `overlays_save` and `overlays_delete` answer the configuration view;
// `overlays_action` and `overlays_state` an overlay's snapshot document (`overlays_state` null
// when there is none). Save and action need the server flag "overlays" ("COMMON_FEATURE_DISABLED").
// A refused save answers "COMMON_VALIDATION_FAILED" with one field ("kind", "style", "count",
// "accent", "params.<key>", "sources", "id", "limit"), an action "COMMON_NOT_FOUND" or the field
// "action". A failed store, or an edit before the stored list could be read, answers
// "COMMON_INTERNAL".
//
// Lives on: any task.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "overlays/overlay.hpp"
#include "overlays/service.hpp"
#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

inline constexpr std::size_t kMaxOverlays = 20;
inline constexpr std::size_t kMaxNameChars = 40;

struct SaveArgs {
  Overlay overlay;
};
struct IdArgs {
  std::uint32_t id = 0;
};
struct ActionArgs {
  std::uint32_t id = 0;
  std::string action;
};

constexpr auto json_shape(std::type_identity<SaveArgs>) {
  return json::record<SaveArgs>("SaveArgs", json::field("overlay", &SaveArgs::overlay));
}
constexpr auto json_shape(std::type_identity<IdArgs>) {
  return json::record<IdArgs>("IdArgs", json::field("id", &IdArgs::id));
}
constexpr auto json_shape(std::type_identity<ActionArgs>) {
  return json::record<ActionArgs>("ActionArgs", json::field("id", &ActionArgs::id),
                                  json::field("action", &ActionArgs::action));
}

using ViewResult = std::expected<json::OrderedValue, platform::CommandError>;
using SnapshotResult = std::expected<json::Value, platform::CommandError>;

[[nodiscard]] ViewResult overlays_list(const OverlayService& service);
[[nodiscard]] boost::asio::awaitable<ViewResult> overlays_save(SaveArgs args, OverlayService& service);
[[nodiscard]] boost::asio::awaitable<ViewResult> overlays_delete(IdArgs args, OverlayService& service);
[[nodiscard]] SnapshotResult overlays_action(const ActionArgs& args, OverlayService& service);
[[nodiscard]] SnapshotResult overlays_state(const IdArgs& args, OverlayService& service);

// The overlay as a save stores it: names and title trimmed and cut to 40 characters, the accent
// trimmed and lower-cased (absent when empty).
[[nodiscard]] Overlay normalized_overlay(Overlay overlay);

}  // namespace qv::app::overlays
