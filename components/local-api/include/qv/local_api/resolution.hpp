// qv/local_api/resolution.hpp - what the cloud knows of a game API key, and the game's platform.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/text/ids.hpp"

namespace qv::local_api {

// None is a platform the agent does not know; such a game never gets a game session.
enum class GamePlatform : std::uint8_t { None, Web, Gta, Roblox };

// "web", "gta", "roblox"; None has no name and writes as "".
[[nodiscard]] std::string_view as_str(GamePlatform platform) noexcept;

struct Resolution {
  text::Uuid game_id;
  text::Uuid key_id;
  std::string key_prefix;
  std::optional<std::int64_t> key_expires_at_ms;  // none: the key does not expire
  std::string slug;
  std::string name;
  GamePlatform platform = GamePlatform::None;
  std::int64_t config_version = 0;
  std::int64_t resolved_at_ms = 0;

  friend bool operator==(const Resolution&, const Resolution&) = default;
};

}  // namespace qv::local_api
