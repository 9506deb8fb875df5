// qv/local_api/harness.hpp - the harness: a test page that shows what a game would receive.
//
// GET "/harness" answers the page template with every "{{lang}}" replaced by the chosen
// language: the query's `lang` when it is one of the ten ("es", "en", "pt", "fr", "de", "it",
// "ca", "ja", "ru", "zh"), else the state's language when it is one of them, else "es". The page
// carries "nosniff", "no-referrer" and a content-security policy that lets the page load only its
// own files, images from the cloud API, the live service's image CDN and data:, and connect only
// to this server's WebSocket. GET "/harness/assets/{file}" answers "harness.js", "harness.css",
// "logo.svg" and "i18n-<lang>.json" (the catalogue's "common", "errors" and "harness" documents of
// that language as one object); anything else is 404 COMMON_NOT_FOUND {}.
//
// Lives on: the server's tasks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;

inline constexpr std::array<std::string_view, 10> kHarnessLanguages = {"es", "en", "pt", "fr", "de",
                                                                       "it", "ca", "ja", "ru", "zh"};

// The harness page's content-security policy for a server on `port`.
[[nodiscard]] std::string harness_policy(const LocalApiState& state, std::uint16_t port);

[[nodiscard]] Handler harness_page_handler(LocalApiState& state);
[[nodiscard]] Handler harness_asset_handler(LocalApiState& state);

}  // namespace qv::local_api
