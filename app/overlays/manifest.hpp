// overlays/manifest.hpp - the overlay package manifest ("quorvane-overlays/v1") and its checks.
//
// The manifest lists the kinds (what an overlay counts or shows, its controls, source templates,
// actions and texts) and the designs (visual variants of kinds, with their canvas size). The
// built-in package and every downloaded one pass through `parse_manifest`; nothing else builds a
// `Manifest`. Records may be JSON objects or arrays of their field values; unknown keys are
// ignored at every level; an optional field is absent when missing or null.
//
// Lives on: any thread (plain values, pure functions).
// Errors: qv::app::overlays::Error with Code::ManifestInvalid; its text begins with "manifest: ".
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "overlays/controls.hpp"
#include "overlays/error.hpp"
#include "overlays/params.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"

namespace qv::app::overlays {

// The schema text a manifest must carry, and the highest overlay API level this program serves.
inline constexpr std::string_view kManifestSchema = "quorvane-overlays/v1";
inline constexpr std::uint32_t kOverlayApiLevel = 2;

// Language code to (text key to text).
using KindTexts = std::map<std::string, std::map<std::string, std::string>>;
// Language code to text.
using LocalizedText = std::map<std::string, std::string>;

struct Requires {
  std::uint32_t overlay_api = 0;
};

// Row bounds of a kind whose overlays show a chosen number of rows. A manifest whose `min`
// exceeds `max` is refused, so a read manifest always has min <= max.
struct CountCfg {
  std::uint8_t min = 0;
  std::uint8_t max = 0;
  std::uint8_t initial = 0;  // JSON key "default": rows of a new overlay
};

// The action is offered only while the named source is in one of the listed states.
struct ActionWhen {
  std::string source;
  std::vector<std::string> in;
};

// One command of the overlay screen.
struct Action {
  std::string id;  // label: the kind's text "actions.<id>"
  std::string icon;
  bool confirm = false;
  bool primary = false;
  std::vector<json::Value> commands;  // JSON key "do": overlay commands, run in order
  std::optional<ActionWhen> when;
  std::optional<VisibleIf> condition;  // JSON key "if": the action exists only while it holds
};

struct Kind {
  std::string id;
  std::string icon;
  std::optional<std::string> img;
  std::optional<std::string> glyph;
  std::optional<CountCfg> count;
  Controls controls;
  KindTexts texts;
  SourceMap sources;  // source name to source template
  std::vector<Action> actions;
};

// A design.
struct Style {
  std::string id;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::vector<std::string> kinds;
  LocalizedText name;
  LocalizedText description;
};

struct Manifest {
  std::string schema;
  std::string version;
  Requires requirements;  // JSON key "requires"
  std::vector<Kind> kinds;
  std::vector<Style> styles;
};

// Reads and checks a manifest, in this order, the first failure ending it: the read
// ("manifest: <reader text>"), the schema ("manifest: schema <found>"), the API level
// ("manifest: pide overlay_api <n>"), unique kind ids ("manifest: kind repetido"), designs naming
// existing kinds ("manifest: el diseño <id> nombra un kind que no existe") and row bounds
// ("manifest: el kind <id> tiene count.min mayor que count.max").
[[nodiscard]] std::expected<Manifest, Error> parse_manifest(const json::Value& document);

// The first kind whose id equals `id` byte for byte, or null.
[[nodiscard]] const Kind* find_kind(const std::vector<Kind>& kinds, std::string_view id) noexcept;

constexpr auto json_shape(std::type_identity<Requires>) {
  return json::record<Requires>("Requires", json::field("overlay_api", &Requires::overlay_api));
}

constexpr auto json_shape(std::type_identity<CountCfg>) {
  return json::record<CountCfg>("CountCfg", json::field("min", &CountCfg::min), json::field("max", &CountCfg::max),
                                json::field("default", &CountCfg::initial));
}

constexpr auto json_shape(std::type_identity<ActionWhen>) {
  return json::record<ActionWhen>("ActionWhen", json::field("source", &ActionWhen::source),
                                  json::field("in", &ActionWhen::in));
}

constexpr auto json_shape(std::type_identity<Action>) {
  using json::field;
  using json::kDefault;
  return json::record<Action>("Action", field("id", &Action::id), field("icon", &Action::icon, kDefault),
                              field("confirm", &Action::confirm, kDefault),
                              field("primary", &Action::primary, kDefault), field("do", &Action::commands),
                              field("when", &Action::when), field("if", &Action::condition));
}

constexpr auto json_shape(std::type_identity<Kind>) {
  using json::field;
  using json::kDefault;
  return json::record<Kind>("Kind", field("id", &Kind::id), field("icon", &Kind::icon, kDefault),
                            field("img", &Kind::img), field("glyph", &Kind::glyph), field("count", &Kind::count),
                            field("controls", &Kind::controls), field("texts", &Kind::texts, kDefault),
                            field("sources", &Kind::sources, kDefault), field("actions", &Kind::actions, kDefault));
}

constexpr auto json_shape(std::type_identity<Style>) {
  using json::field;
  using json::kDefault;
  return json::record<Style>("Style", field("id", &Style::id), field("w", &Style::w), field("h", &Style::h),
                             field("kinds", &Style::kinds), field("name", &Style::name, kDefault),
                             field("description", &Style::description, kDefault));
}

constexpr auto json_shape(std::type_identity<Manifest>) {
  return json::record<Manifest>("Manifest", json::field("schema", &Manifest::schema),
                                json::field("version", &Manifest::version),
                                json::field("requires", &Manifest::requirements), json::field("kinds", &Manifest::kinds),
                                json::field("styles", &Manifest::styles));
}

}  // namespace qv::app::overlays
