// platform/ui_language.hpp - the process's user-interface language and the ten language codes.
//
// The UI language is the code in which the back end writes the texts it translates itself and
// which cloud requests announce as "Accept-Language". It is one value for the whole process,
// empty at start, which reads as "es"; once set it always holds one of `kSupportedLanguages`.
//
// Lives on: any thread. Readers copy the code out under a shared lock; the writer holds the
// exclusive lock only to replace it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qv::app::platform {

// The agent's languages, in the order of the translation catalogue's header.
inline constexpr std::array<std::string_view, 10> kSupportedLanguages = {"es", "en", "pt", "fr", "de",
                                                                         "it", "ca", "ja", "ru", "zh"};

inline constexpr std::string_view kFallbackUiLanguage = "es";

// Exactly one of `kSupportedLanguages` (case matters: "ES" and "pt-BR" are not).
[[nodiscard]] bool is_supported_language(std::string_view code) noexcept;

// The current UI language code; "es" until one is set.
[[nodiscard]] std::string current_ui_language();

// Makes `code` the UI language when it is supported and answers true; any other code leaves the
// value as it was and answers false.
bool set_ui_language(std::string_view code);

}  // namespace qv::app::platform
