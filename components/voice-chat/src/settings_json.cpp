// qv/voice_chat/settings_json.cpp - JSON forms of Wire, its template map and pronunciations.
//
// `Wire` reads through a record that adds the legacy audience switches to its 24 fields and then
// normalises; it writes through a record of the 24 fields alone. Both records share one field
// list, so the keys read and the keys written cannot drift apart.
#include "qv/voice_chat/settings.hpp"

#include "qv/json/error_text.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;

// A field of record R taken from its base B, optional unless `flags` says otherwise.
template <class R, class M, class B>
constexpr json::Field<R, M> from_base(std::string_view key, M B::*member, json::FieldFlags flags = json::kDefault) {
  // The cast turns a pointer to a member of B into one of R, so a record of the derived type can
  // name inherited fields. It compiles only while B is an accessible, unambiguous and non-virtual
  // base of R.
  return {key, static_cast<M R::*>(member), flags, {}};
}

// The 24 keys of a Wire in their written order, then the extra fields of R.
template <class R, class... Extra>
constexpr auto wire_record(Extra... extra) {
  // A new Wire field has to be listed here to be read or written at all, and its place in the list
  // sets its place in the output.
  return json::record<R>(
      "Wire", from_base<R>("enabled", &Wire::enabled), from_base<R>("read", &Wire::read),
      from_base<R>("templates", &Wire::templates), from_base<R>("max_chars", &Wire::max_chars),
      from_base<R>("max_pending", &Wire::max_pending), from_base<R>("ttl_ms", &Wire::ttl_ms),
      from_base<R>("user_cooldown_ms", &Wire::user_cooldown_ms),
      from_base<R>("dedup_window_ms", &Wire::dedup_window_ms), from_base<R>("audience", &Wire::audience),
      from_base<R>("min_prio", &Wire::min_prio), from_base<R>("min_gift_value", &Wire::min_gift_value),
      from_base<R>("blocked_words", &Wire::blocked_words), from_base<R>("blocked_users", &Wire::blocked_users),
      from_base<R>("allowed_users", &Wire::allowed_users), from_base<R>("links", &Wire::links),
      from_base<R>("read_emojis", &Wire::read_emojis), from_base<R>("emojis", &Wire::emojis),
      from_base<R>("moderation", &Wire::moderation), from_base<R>("spam", &Wire::spam),
      from_base<R>("default_lang", &Wire::default_lang), from_base<R>("detect_lang", &Wire::detect_lang),
      from_base<R>("merge_gifts", &Wire::merge_gifts), from_base<R>("pronunciations", &Wire::pronunciations),
      from_base<R>("spell_acronyms", &Wire::spell_acronyms), extra...);
}

// Gives a single read one object to fill with both the Wire fields and the old switches; read_wire
// separates the two again.
struct WireInput : Wire, LegacyAudience {};

// The type_identity argument carries only a type, so each record gets its own overload without an
// object of it having to exist.
constexpr auto json_shape(std::type_identity<WireInput>) {
  return wire_record<WireInput>(from_base<WireInput>("only_followers", &LegacyAudience::only_followers),
                                from_base<WireInput>("only_subscribers", &LegacyAudience::only_subscribers),
                                from_base<WireInput>("only_moderators", &LegacyAudience::only_moderators));
}

// A type of its own, because the record is chosen by type: the one for WireInput would bring the
// old switches into the output.
struct WireOutput : Wire {};

constexpr auto json_shape(std::type_identity<WireOutput>) { return wire_record<WireOutput>(); }

// `lang` of a pronunciation: null and "*" stand for every language.
std::expected<std::optional<Lang>, json::ReadError> read_rule_lang(json::NodeView view) {
  // This nullopt is a successful result, an empty language, and not an error.
  if (view.kind() == json::Kind::Null) return std::nullopt;
  // Numbers, booleans, arrays and objects all end here.
  if (view.kind() != json::Kind::String) {
    return std::unexpected(json::ReadError{"data did not match any variant of untagged enum Raw"});
  }
  const std::string_view text = view.string();
  // Tested ahead of the code lookup, since the star is a marker and not a language code.
  if (text == "*") return std::nullopt;
  const auto lang = voice_core::lang_from_code(text);
  if (!lang) return std::unexpected(json::ReadError{"idioma desconocido: " + std::string(text)});
  return lang;
}

// Adds no members; it exists to carry the record below, in which `lang` goes through
// read_rule_lang.
struct PronunciationInput : Pronunciation {};

constexpr auto json_shape(std::type_identity<PronunciationInput>) {
  using P = PronunciationInput;
  // `lang` may be absent because of kDefault, whereas `from` and `to` pass empty flags and so are
  // required.
  return json::record<P>("Pronunciation",
                         json::Field<P, std::optional<Lang>, decltype(&read_rule_lang)>{
                             "lang", &P::lang, json::kDefault, &read_rule_lang},
                         from_base<P>("from", &Pronunciation::from, {}), from_base<P>("to", &Pronunciation::to, {}));
}

std::array<std::string_view, voice_core::kLangCount> lang_codes() {
  std::array<std::string_view, voice_core::kLangCount> codes{};
  // Each code goes to the slot given by lang_index, so the result does not depend on the order of
  // kAllLangs. The list serves the error for an unknown template language.
  for (const Lang lang : voice_core::kAllLangs) codes[voice_core::lang_index(lang)] = voice_core::lang_code(lang);
  return codes;
}

}  // namespace

std::expected<TemplateMap, json::ReadError> read_template_map(json::NodeView view) {
  if (view.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(view, "a map"));
  TemplateMap templates;
  // An unknown language or a bad override is returned as an error, so it fails the whole map
  // instead of being skipped.
  auto walked = view.each_member([&](std::string_view code, json::NodeView value) -> std::expected<void, json::ReadError> {
    const auto lang = voice_core::lang_from_code(code);
    if (!lang) return std::unexpected(json::unknown_variant(code, lang_codes()));
    auto overrides = json::read_node<TemplateOverrides>(value);
    if (!overrides) return std::unexpected(std::move(overrides.error()));
    templates.insert_or_assign(*lang, std::move(*overrides));  // a repeated language keeps its last value
    return {};
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  return templates;
}

// The members come out in the iteration order of TemplateMap, which also decides the order of the
// written keys.
json::OrderedValue write_template_map(const TemplateMap& templates) {
  json::OrderedValue out = json::OrderedValue::object();
  for (const auto& [lang, overrides] : templates) out[std::string(voice_core::lang_code(lang))] = json::write(overrides);
  return out;
}

std::expected<Pronunciation, json::ReadError> read_pronunciation(json::NodeView view) {
  auto rule = json::read_node<PronunciationInput>(view);
  if (!rule) return std::unexpected(std::move(rule.error()));
  // Keeps just the base part; nothing is lost, as PronunciationInput has no members of its own.
  return Pronunciation(std::move(*rule));
}

json::OrderedValue write_pronunciation(const Pronunciation& rule) {
  json::OrderedValue out = json::OrderedValue::object();
  // A rule without a language is written as "*", which read_rule_lang turns back into an empty
  // one, so such a rule survives writing and reading.
  out["lang"] = rule.lang ? std::string(voice_core::lang_code(*rule.lang)) : std::string("*");
  out["from"] = rule.from;
  out["to"] = rule.to;
  return out;
}

std::expected<Wire, json::ReadError> read_wire(json::NodeView view) {
  auto read = json::read_node<WireInput>(view);
  if (!read) return std::unexpected(std::move(read.error()));
  // Takes the switches out of the combined object. The next line moves out the Wire part alone, so
  // they reach the result only through the audience: only_followers with an empty audience yields
  // Follower, Subscriber and Moderator.
  const LegacyAudience legacy = *read;
  return Wire::normalize(Wire(std::move(*read)), legacy);
}

// WireOutput is built around a copy of the Wire, so the caller's object stays unchanged and none
// of the old switches is written.
json::OrderedValue write_wire(const Wire& wire) { return json::write(WireOutput{wire}); }

}  // namespace qv::voice_chat
