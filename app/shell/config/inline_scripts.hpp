// shell/config/inline_scripts.hpp - the inline scripts of an HTML page and the hashes that allow them.
//
// `inline_scripts` finds every script element of a page that runs its own text: one without a
// "src" attribute whose type the browser executes (none, empty, "module" or a JavaScript MIME
// type); data blocks such as "application/json" run nothing and are left out, and so are HTML
// comments. A script's text is everything between its start tag and the next "</script", with
// line ends turned into LF as the HTML parser does before the page's scripts see it, so that its
// hash is the one the browser computes. `script_hash_source` gives the policy source
// "'sha256-<base64>'" that lets one such script run. The build uses both on the start page it
// embeds, so the policy allows exactly the scripts that page holds.
//
// Lives on: any thread (pure functions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::app::shell_config {

[[nodiscard]] std::vector<std::string> inline_scripts(std::string_view html);

[[nodiscard]] std::string script_hash_source(std::string_view script);

}  // namespace qv::app::shell_config
