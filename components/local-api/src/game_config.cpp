// qv/local_api/game_config.cpp - reading the game configuration document with the strict reader.
#include "qv/local_api/game_config.hpp"

#include "qv/json/strict_reader.hpp"

namespace qv::local_api {

std::expected<GameConfig, std::string> read_game_config(const json::Value& document) {
  auto config = json::read_value<GameConfig>(document);
  if (!config) return std::unexpected(config.error().message);
  return std::move(*config);
}

}  // namespace qv::local_api
