// shell/config/start_page_scripts.hpp - the policy hashes of the embedded start page's inline scripts.
//
// Generated when the program is built (tool/script_hashes.cpp) from the very "index.html" that is
// embedded, so the hashes follow every change of the page: one "'sha256-<base64>'" source per
// inline script, in page order; none when the page has no inline script.
//
// Lives on: any thread (static storage).
#pragma once

#include <span>
#include <string_view>

namespace qv::app::shell_config {

[[nodiscard]] std::span<const std::string_view> start_page_script_hashes();

}  // namespace qv::app::shell_config
