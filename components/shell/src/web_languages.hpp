// qv/shell/web_languages.hpp - the languages the web view reports to its pages
// (`navigator.language(s)`, Accept-Language), from the locale names GLib lists for the user
// interface (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; most preferred first).
//
// Left to itself WebKitGTK turns the locale "C.UTF-8" into the tag "C", which is no language:
// `new Intl.NumberFormat(navigator.language)` then throws, and a page script doing that as it
// loads never starts. Here "ll_CC.codeset@modifier" becomes "ll-CC"; "C" and "POSIX" are left
// out, and when nothing else remains the list is "en-US", which WebKitGTK itself reports for "C".
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {

// Language tags in the order of `locale_names`, each once.
[[nodiscard]] std::vector<std::string> web_languages(const std::vector<std::string_view>& locale_names);

}  // namespace qv::shell
