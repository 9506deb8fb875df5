// qv/keys_inject/key_syntax.hpp - the key-combination text of a "keys.press" action.
//
// The text is a sequence of chords separated by ",", each chord a list of key names joined by "+"
// ("ctrl+c, ctrl+v", "Cmd + Shift + 4", "f5"). Every part is trimmed of white space; the last part
// of a chord is its key, the earlier ones must be distinct modifiers, which are then sorted by
// modifier_rank. Names are looked up with key_from_name. At most kMaxChords chords.
//
// Lives on: any thread (pure function).
// Errors: qv::keys_inject::InputActionError (Empty, EmptyPart, UnrecognisedKey, TooMany,
// DuplicateModifier, NotModifier); the first one met ends the reading.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "qv/keys_inject/error.hpp"
#include "qv/keys_inject/input_action.hpp"

namespace qv::keys_inject {

inline constexpr std::uint32_t kMaxChords = 16;

// The chords of a key text, 1 to kMaxChords of them. Errors, in the order they are checked:
//   a blank text: Empty;
//   an empty chord (a,,b): EmptyPart with the whole trimmed text;
//   a 17th chord: TooMany with 16;
//   an empty part (ctrl+): EmptyPart with the trimmed chord; an unknown name: UnrecognisedKey with
//   the trimmed part as written (case kept);
//   a non-modifier before the key: NotModifier; a repeated modifier or one equal to the key:
//   DuplicateModifier (both with the canonical name).
[[nodiscard]] std::expected<std::vector<KeyChord>, InputActionError> parse_keys(std::string_view text);

}  // namespace qv::keys_inject
