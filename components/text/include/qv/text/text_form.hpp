// qv/text/text_form.hpp - `normalize_text`, the form in which chat is compared with fixed texts.
//
// The text form lower-cases the text, folds the common Latin accents (à á â ã ä å to a, ç to c,
// è é ê ë to e, ì í î ï to i, ñ to n, ò ó ô õ ö to o, ù ú û ü to u; no other letter), splits it at
// White_Space, strips every character that is neither a letter nor a digit from both ends of each
// word, drops empty words and joins the rest with single spaces: "¡Hola,   MUNDO!!" gives
// "hola mundo".
//
// Lives on: any thread (stateless).
#pragma once

#include <string>
#include <string_view>

namespace qv::text {

[[nodiscard]] std::string normalize_text(std::string_view text);

}  // namespace qv::text
