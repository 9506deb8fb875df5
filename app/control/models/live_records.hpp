// control/models/live_records.hpp - the current live, its game sessions and what readers see of them.
//
// Instants are Unix milliseconds in memory; the tables and the reports carry them as RFC 3339 UTC
// text with three fractional digits.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/control_channel/messages.hpp"
#include "qv/text/ids.hpp"
#include "qv/tiktok_capture/capture_state.hpp"

namespace qv::app::control {

using text::Uuid;
using tiktok_capture::EndReason;

// Codes 0, 1, 2.
enum class GamePlatform : std::uint8_t { Web, Gta, Roblox };

// "web", "gta", "roblox".
[[nodiscard]] std::string_view platform_text(GamePlatform platform);
// The platform of a stored text; any other text reads as web.
[[nodiscard]] GamePlatform platform_from_text(std::string_view text);
// The end reason of a stored text, matched exactly; any other text reads as none.
[[nodiscard]] std::optional<EndReason> end_reason_from_text(std::string_view text);

struct LiveRecord {
  Uuid live_id;
  std::string room_id;
  std::string unique_id;
  bool observer = false;
  std::int64_t started_at_ms = 0;
  std::optional<std::int64_t> ended_at_ms;
  std::optional<EndReason> end_reason;
  friend bool operator==(const LiveRecord&, const LiveRecord&) = default;
};

struct GameSessionRecord {
  Uuid game_session_id;
  Uuid live_id;
  Uuid game_id;
  GamePlatform platform = GamePlatform::Web;
  std::optional<std::string> roblox_session_id;
  std::int64_t started_at_ms = 0;
  std::optional<std::int64_t> ended_at_ms;
  friend bool operator==(const GameSessionRecord&, const GameSessionRecord&) = default;
};

// The current live and, when it has one, its active (last started) game session.
struct ActiveGameSession {
  Uuid live_id;
  std::optional<Uuid> game_id;
  std::optional<Uuid> game_session_id;
};

struct SummarySnapshot {
  std::optional<Uuid> live_id;
  control_channel::LiveCounters counters;
  std::vector<Uuid> game_ids;  // the connected games, then the games with a Roblox session
};

}  // namespace qv::app::control
