// qv/voice_core/lang.hpp - the seven reader languages.
//
// `Lang` indexes every per-language table of the voice components, always in the order
// es, en, pt, fr, de, it, nl. An absent language is std::optional<Lang>, never an eighth value.
// In JSON a language is its code as a string ("es"; the one-key form {"es": null} reads too).
// Lives on: any thread (immutable values).
#pragma once

#include "qv/json/shape.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace qv::voice_core {

enum class Lang : std::uint8_t { Es = 0, En = 1, Pt = 2, Fr = 3, De = 4, It = 5, Nl = 6 };

constexpr auto json_shape(std::type_identity<Lang>) {
  return json::enumeration<Lang>({{"es", Lang::Es},
                                  {"en", Lang::En},
                                  {"pt", Lang::Pt},
                                  {"fr", Lang::Fr},
                                  {"de", Lang::De},
                                  {"it", Lang::It},
                                  {"nl", Lang::Nl}});
}

inline constexpr std::size_t kLangCount = 7;
inline constexpr std::array<Lang, kLangCount> kAllLangs = {Lang::Es, Lang::En, Lang::Pt, Lang::Fr,
                                                           Lang::De, Lang::It, Lang::Nl};

// Position of the language in every per-language table.
[[nodiscard]] constexpr std::size_t lang_index(Lang lang) { return static_cast<std::size_t>(lang); }

// Two-letter code ("es" ... "nl").
[[nodiscard]] std::string_view lang_code(Lang lang);

// Native name ("Español" ... "Nederlands").
[[nodiscard]] std::string_view lang_native_name(Lang lang);

// A language tag such as " ES-mx " or "pt_BR": trims Unicode white space, keeps the part before
// the first '-' or '_', which must be two bytes equal to a code without regard to ASCII case.
[[nodiscard]] std::optional<Lang> parse_lang(std::string_view tag);

// Exact code only ("es" yes, "ES" no).
[[nodiscard]] std::optional<Lang> lang_from_code(std::string_view code);

}  // namespace qv::voice_core
