// qv/local_api/config_handler.hpp - GET "/v1/config": a game's cached configuration with its tag.
//
// The key is resolved like on every keyed route, then the game's cached configuration is read
// (none: 404 COMMON_NOT_FOUND {"game_id", "reason": "config_not_cached"}). The entity tag is
// "\"cfg-<version>\"". An "If-None-Match" of visible ASCII and tabs, split at commas and each
// piece trimmed, that holds the tag exactly answers 304 without a body; otherwise 200 {"config",
// "config_version", "game_id", "is_default", "updated_at"}. Both carry the ETag.
//
// Lives on: the server's tasks.
#pragma once

#include <string>
#include <string_view>

#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;
class KeyResolverService;

[[nodiscard]] std::string config_entity_tag(std::int64_t config_version);
// True when a piece of the header equals `tag` exactly (a header of other bytes matches nothing).
[[nodiscard]] bool if_none_match_holds(std::string_view header, std::string_view tag);

[[nodiscard]] Handler config_handler(LocalApiState& state, KeyResolverService& keys);

}  // namespace qv::local_api
