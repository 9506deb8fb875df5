// overlays/resolve.cpp - the resolve step and the configuration view's writers.
#include "overlays/resolve.hpp"

#include <cmath>
#include <utility>

#include "overlays/builtin_package.hpp"
#include "overlays/effective_params.hpp"
#include "overlays/row_count.hpp"
#include "overlays/service.hpp"
#include "overlays/templates.hpp"
#include "qv/json/strict_reader.hpp"

namespace qv::app::overlays {
namespace {

using json::OrderedValue;

// Resolves a stored overlay into the view that is served, and writes overlays, the manifest and
// the whole editor document as ordered JSON. The writers nest the way the data does: manifest_view
// goes through kind_json to controls_json, field_json and action_json, and field_json calls itself
// for slot parameters. Keys come out in the order of the assignments, so moving a line changes the
// document. An unset optional is either left out (put_if) or written as null (text_or_null),
// depending on the key. No state is kept here; overlay_config_view works on copies of the package
// and the list taken from the service.
OrderedValue ordered(const json::Value& value) { return json::to_ordered(value); }

OrderedValue text_or_null(const std::optional<std::string>& text) {
  return text ? OrderedValue(*text) : OrderedValue(nullptr);
}

// Tests presence, not content: a text that is set but empty is still written as "".
void put_if(OrderedValue& out, const char* key, const std::optional<std::string>& text) {
  if (text) out[key] = *text;
}

// JSON has no notation for NaN or infinity, so those become null; 0.5 stays 0.5.
OrderedValue number_or_null(double value) { return std::isfinite(value) ? OrderedValue(value) : OrderedValue(nullptr); }

// The two tests are independent: a condition with both parts set gets both keys, and an `in` list
// that is set but empty is written as [].
OrderedValue condition_json(const VisibleIf& condition) {
  OrderedValue out = OrderedValue::object();
  out["key"] = condition.key;
  if (condition.equals) out["equals"] = ordered(*condition.equals);
  if (condition.in) {
    OrderedValue in = OrderedValue::array();
    for (const json::Value& value : *condition.in) in.push_back(ordered(value));
    out["in"] = std::move(in);
  }
  return out;
}

// Fits a type with `id`, `label` and an optional `icon`; used for teams and groups. Sections are
// written out in controls_json because they carry more keys, with "help" placed before "icon".
template <class Labelled>
OrderedValue labelled_json(const Labelled& item) {
  OrderedValue out = OrderedValue::object();
  out["id"] = item.id;
  out["label"] = item.label;
  put_if(out, "icon", item.icon);
  return out;
}

std::string_view appearance_text(Appearance appearance) {
  switch (appearance) {
    case Appearance::Dropdown: return "dropdown";
    case Appearance::Pills: return "pills";
    case Appearance::Switch: return "switch";
    case Appearance::Checkbox: return "checkbox";
  }
  // Reached only by a value outside the four enumerators, which then reads as "dropdown".
  return "dropdown";
}

std::string_view item_type_text(ItemType type) {
  switch (type) {
    case ItemType::Text: return "text";
    case ItemType::Int: return "int";
    case ItemType::Gift: return "gift";
  }
  return "text";
}

// Writes "key", "type", "label" and "default" for every field and the other keys only when they
// carry something: optionals when set, lists when not empty, flags when true. A plain bool field
// with no extras therefore has four keys.
OrderedValue field_json(const Field& field) {
  OrderedValue out = OrderedValue::object();
  out["key"] = field.key;
  out["type"] = field_type_text(field.type);
  out["label"] = field.label;
  put_if(out, "help", field.help);
  put_if(out, "group", field.group);
  put_if(out, "section", field.section);
  out["default"] = ordered(field.default_value);
  if (field.visible_if) out["visible_if"] = condition_json(*field.visible_if);
  // A missing bound leaves the key out, while a bound that is set but not finite still writes the
  // key, with null.
  if (field.min) out["min"] = number_or_null(*field.min);
  if (field.max) out["max"] = number_or_null(*field.max);
  if (field.step) out["step"] = number_or_null(*field.step);
  put_if(out, "unit", field.unit);
  if (field.unit_i18n) out["unit_i18n"] = true;
  if (field.slots) out["slots"] = {{"default_count", field.slots->default_count}, {"max_count", field.slots->max_count}};
  if (!field.teams.empty()) {
    OrderedValue teams = OrderedValue::array();
    for (const Team& team : field.teams) teams.push_back(labelled_json(team));
    out["teams"] = std::move(teams);
  }
  if (field.actions) out["actions"] = *field.actions;
  if (!field.slot_params.empty()) {
    OrderedValue slot_params = OrderedValue::array();
    // Slot parameters are fields themselves and follow the same rules; the recursion ends at
    // fields whose own `slot_params` is empty.
    for (const Field& inner : field.slot_params) slot_params.push_back(field_json(inner));
    out["slot_params"] = std::move(slot_params);
  }
  put_if(out, "team_param", field.team_param);
  if (!field.options.empty()) {
    OrderedValue options = OrderedValue::array();
    for (const SelectOption& option : field.options) options.push_back({{"value", option.value}, {"label", option.label}});
    out["options"] = std::move(options);
  }
  if (field.appearance) out["appearance"] = appearance_text(*field.appearance);
  // Presence decides here too, so a limit of 0 is written and not mistaken for no limit.
  if (field.min_length) out["min_length"] = *field.min_length;
  if (field.max_length) out["max_length"] = *field.max_length;
  if (field.multiline) out["multiline"] = true;
  if (field.item_type) out["item_type"] = item_type_text(*field.item_type);
  if (field.max_items) out["max_items"] = *field.max_items;
  if (field.item_max_length) out["item_max_length"] = *field.item_max_length;
  return out;
}

// Unlike the lists inside a field, the four lists here are written even when empty, as [], so a
// reader can iterate them without testing for the key.
OrderedValue controls_json(const Controls& controls) {
  OrderedValue groups = OrderedValue::array();
  for (const Group& group : controls.groups) groups.push_back(labelled_json(group));
  OrderedValue sections = OrderedValue::array();
  for (const Section& section : controls.sections) {
    OrderedValue out = OrderedValue::object();
    out["id"] = section.id;
    out["label"] = section.label;
    put_if(out, "help", section.help);
    put_if(out, "icon", section.icon);
    out["collapsed"] = section.collapsed;
    sections.push_back(std::move(out));
  }
  OrderedValue presets = OrderedValue::array();
  for (const Preset& preset : controls.presets) {
    OrderedValue values = OrderedValue::object();
    for (const auto& [key, value] : preset.values) values[key] = ordered(value);
    presets.push_back({{"id", preset.id}, {"label", preset.label}, {"values", std::move(values)}});
  }
  OrderedValue config = OrderedValue::array();
  for (const Field& field : controls.config) config.push_back(field_json(field));
  OrderedValue out = OrderedValue::object();
  out["schema"] = controls.schema;
  out["groups"] = std::move(groups);
  out["sections"] = std::move(sections);
  out["presets"] = std::move(presets);
  out["config"] = std::move(config);
  return out;
}

// "do" is present even without commands, while "when" and "if" appear only on actions that have
// them. The commands are passed on as JSON without a look at their content.
OrderedValue action_json(const Action& action) {
  OrderedValue out = OrderedValue::object();
  out["id"] = action.id;
  out["icon"] = action.icon;
  out["confirm"] = action.confirm;
  out["primary"] = action.primary;
  OrderedValue commands = OrderedValue::array();
  for (const json::Value& command : action.commands) commands.push_back(ordered(command));
  out["do"] = std::move(commands);
  if (action.when) out["when"] = {{"source", action.when->source}, {"in", action.when->in}};
  if (action.condition) out["if"] = condition_json(*action.condition);
  return out;
}

// Each kind has the same nine keys: "img", "glyph" and "count" are null when unset instead of
// missing.
OrderedValue kind_json(const Kind& kind) {
  OrderedValue out = OrderedValue::object();
  out["id"] = kind.id;
  out["icon"] = kind.icon;
  out["img"] = text_or_null(kind.img);
  out["glyph"] = text_or_null(kind.glyph);
  // The member `initial` goes out under the name "default": bounds 3 to 8 starting at 5 give
  // {"min": 3, "max": 8, "default": 5}. The null is wrapped because both branches of the
  // conditional need one common type.
  out["count"] = kind.count ? OrderedValue{{"min", kind.count->min}, {"max", kind.count->max}, {"default", kind.count->initial}}
                            : OrderedValue(nullptr);
  out["controls"] = controls_json(kind.controls);
  OrderedValue texts = OrderedValue::object();
  // The language is the outer key and the text key the inner one, as in texts["es"]["name"].
  for (const auto& [lang, table] : kind.texts) {
    OrderedValue entries = OrderedValue::object();
    for (const auto& [key, text] : table) entries[key] = text;
    texts[lang] = std::move(entries);
  }
  out["texts"] = std::move(texts);
  OrderedValue sources = OrderedValue::object();
  // Sources are written as unevaluated templates; only resolve_overlay fills them in, since that
  // takes one overlay's parameters.
  for (const auto& [name, source] : kind.sources) sources[name] = ordered(source);
  out["sources"] = std::move(sources);
  OrderedValue actions = OrderedValue::array();
  for (const Action& action : kind.actions) actions.push_back(action_json(action));
  out["actions"] = std::move(actions);
  return out;
}

OrderedValue localized_json(const LocalizedText& texts) {
  OrderedValue out = OrderedValue::object();
  for (const auto& [lang, text] : texts) out[lang] = text;
  return out;
}

OrderedValue style_json(const Style& style) {
  OrderedValue out = OrderedValue::object();
  out["id"] = style.id;
  out["w"] = style.w;
  out["h"] = style.h;
  out["kinds"] = style.kinds;
  out["name"] = localized_json(style.name);
  out["description"] = localized_json(style.description);
  return out;
}

}  // namespace

// The stored overlay is left as it is: the view gets its own copies, with the row count and
// parameters as worked out here.
std::optional<OverlayView> resolve_overlay(const Overlay& overlay, const PackageState& package, const std::string& lang,
                                           const SourcesCheck& check) {
  const Kind* kind = find_kind(package.manifest.kinds, overlay.kind);
  if (kind == nullptr) return std::nullopt;
  EffectiveParams effective = effective_params(*kind, overlay.params);
  // Has to run before `effective.params` is moved into the view below, because the templates read
  // their values from it.
  SourceMap sources = resolve_sources(kind->sources, effective.params);
  // The check answers with a problem text or nothing, so a true result means refusal. An empty
  // `check` skips the test and accepts the sources.
  if (check && check(sources)) return std::nullopt;
  OverlayView view;
  view.id = overlay.id;
  view.kind = overlay.kind;
  view.style = overlay.style;
  view.title = overlay.title;
  // With bounds 3 to 8 a stored 12 is served as 8; without bounds 12 becomes 10 and 0 becomes 1.
  view.count = resolved_row_count(kind->count, overlay.count);
  view.accent = overlay.accent;
  view.lang = lang;
  view.params = std::move(effective.params);
  view.pkg = package_tag(package);
  view.sources = std::move(sources);
  return view;
}

// Reads the ids from the raw manifest text and not from a parsed Manifest. A text that does not
// parse, or has no "kinds" list, gives an empty result; an entry without a text "id" is skipped
// and the rest are kept.
std::vector<std::string> embedded_kind_ids() {
  std::vector<std::string> ids;
  const auto document = json::read_text<json::Value>(embedded_manifest_text());
  if (!document || !document->is_object()) return ids;
  const auto kinds = document->find("kinds");
  if (kinds == document->end() || !kinds->is_array()) return ids;
  for (const json::Value& kind : *kinds) {
    if (!kind.is_object()) continue;
    const auto id = kind.find("id");
    if (id != kind.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

// Shows the overlay as stored: the count is not clamped and the parameters are not run through
// effective_params, so the values can differ from those in the OverlayView of the same overlay.
OrderedValue overlay_item_json(const Overlay& overlay) {
  OrderedValue out = OrderedValue::object();
  out["id"] = overlay.id;
  out["name"] = overlay.name;
  out["kind"] = overlay.kind;
  out["style"] = overlay.style;
  out["title"] = overlay.title;
  out["count"] = overlay.count;
  out["accent"] = text_or_null(overlay.accent);
  OrderedValue params = OrderedValue::object();
  for (const auto& [key, value] : overlay.params) params[key] = ordered(value);
  out["params"] = std::move(params);
  return out;
}

OrderedValue manifest_view(const Manifest& manifest) {
  OrderedValue kinds = OrderedValue::array();
  for (const Kind& kind : manifest.kinds) kinds.push_back(kind_json(kind));
  OrderedValue styles = OrderedValue::array();
  for (const Style& style : manifest.styles) styles.push_back(style_json(style));
  OrderedValue out = OrderedValue::object();
  out["schema"] = manifest.schema;
  out["version"] = manifest.version;
  out["requires"] = {{"overlay_api", manifest.requirements.overlay_api}};
  out["kinds"] = std::move(kinds);
  out["styles"] = std::move(styles);
  return out;
}

OrderedValue overlay_config_view(const OverlayService& service) {
  // One copy serves all the package keys, so version, source and manifest belong to the same state
  // even if another package is applied meanwhile. The overlay list is copied later under its own
  // lock.
  const PackageState package = service.current_package();
  OrderedValue pkg = OrderedValue::object();
  pkg["channel"] = package.channel;
  pkg["version"] = package.version;
  pkg["source"] = package_source_text(package.source);
  // These two keys describe the built-in package, whichever package is in use.
  pkg["embedded_version"] = kEmbeddedVersion;
  pkg["embedded_kinds"] = embedded_kind_ids();
  pkg["manifest"] = manifest_view(package.manifest);
  OrderedValue items = OrderedValue::array();
  for (const Overlay& overlay : service.overlays()) items.push_back(overlay_item_json(overlay));
  OrderedValue out = OrderedValue::object();
  out["enabled"] = service.flag(kOverlaysFlag);
  out["port"] = service.local_api_port();
  out["items"] = std::move(items);
  out["pkg"] = std::move(pkg);
  out["obs_base"] = service.cdn_base();
  return out;
}

}  // namespace qv::app::overlays
