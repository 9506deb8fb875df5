// qv/keys_inject/key_syntax.cpp - reading "ctrl+shift+s, f5" into key chords.
#include "qv/keys_inject/key_syntax.hpp"

#include <algorithm>
#include <optional>

#include "qv/text/split.hpp"
#include "qv/text/unicode.hpp"

namespace qv::keys_inject {
namespace {

std::expected<KeyChord, InputActionError> read_chord(std::string_view chord) {
  std::vector<Key> codes;
  for (std::string_view raw : qv::text::split(chord, '+')) {
    const std::string_view part = qv::text::trim(raw);
    if (part.empty()) return std::unexpected(InputActionError::empty_part(chord));
    const std::optional<Key> key = key_from_name(part);
    if (!key) return std::unexpected(InputActionError::unrecognised_key(part));
    codes.push_back(*key);
  }
  KeyChord out;
  out.key = codes.back();
  codes.pop_back();
  for (Key modifier : codes) {
    if (!is_modifier(modifier)) return std::unexpected(InputActionError::not_modifier(key_name(modifier)));
    if (modifier == out.key || std::ranges::find(out.modifiers, modifier) != out.modifiers.end()) {
      return std::unexpected(InputActionError::duplicate_modifier(key_name(modifier)));
    }
    out.modifiers.push_back(modifier);
  }
  std::ranges::stable_sort(out.modifiers, {}, [](Key k) { return modifier_rank(k); });
  return out;
}

}  // namespace

std::expected<std::vector<KeyChord>, InputActionError> parse_keys(std::string_view text) {
  const std::string_view whole = qv::text::trim(text);
  if (whole.empty()) return std::unexpected(InputActionError::empty());
  std::vector<KeyChord> chords;
  for (std::string_view raw : qv::text::split(whole, ',')) {
    const std::string_view chord = qv::text::trim(raw);
    if (chord.empty()) return std::unexpected(InputActionError::empty_part(whole));
    if (chords.size() == kMaxChords) return std::unexpected(InputActionError::too_many(kMaxChords));
    auto read = read_chord(chord);
    if (!read) return std::unexpected(std::move(read.error()));
    chords.push_back(std::move(*read));
  }
  return chords;
}

}  // namespace qv::keys_inject
