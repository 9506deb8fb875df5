// qv/local_api/settings_handler.hpp - GET "/v1/settings": the calling game's cached settings.
//
// The key is resolved like on every keyed route. Without a settings source or a cached document
// for the game: 404 COMMON_NOT_FOUND {"game_id", "reason": "settings_not_cached"}. A document with
// a `settings_version` has the strong tag "\"<version>\"", and an If-None-Match piece equal to it
// answers 304 with the tag; otherwise 200 {"game_id", "settings", "settings_version"} (the
// version null when absent) with the tag when there is one. A version that is no valid header
// value answers 500 COMMON_INTERNAL.
//
// Lives on: the server's tasks.
#pragma once

#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;
class KeyResolverService;

[[nodiscard]] Handler settings_handler(LocalApiState& state, KeyResolverService& keys);

}  // namespace qv::local_api
