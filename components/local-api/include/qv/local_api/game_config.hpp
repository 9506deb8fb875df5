// qv/local_api/game_config.hpp - reading a game's configuration document.
//
// The document is the member `config` of the game's cached download: `schema`, `game_id`,
// `config_version` and `rules`, each rule in the vocabulary of the live-profile rules (internally
// tagged `trigger`, untagged parameter values). Every key is required; unknown keys are skipped;
// a record may also be an array of its values; one bad rule or action fails the whole document.
//
// Lives on: any thread (pure function).
// Errors: the strict reader's one-line text (qv/json/error_text.hpp).
#pragma once

#include <expected>
#include <string>

#include "qv/json/value.hpp"
#include "qv/live_actions/rule.hpp"

namespace qv::local_api {

using live_actions::GameConfig;

[[nodiscard]] std::expected<GameConfig, std::string> read_game_config(const json::Value& document);

}  // namespace qv::local_api
