// live_profiles/models/lp_settings.hpp - the per-computer live-profile settings.
//
// Stored one per key in the settings table; a missing or ill-typed value reads as its default and
// a stored timeout is clamped to 500..15000. `panic_shortcut_registered` is never stored: the agent
// registers no system-wide shortcut, so it is always false.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv/json/shape.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kAllowGamesStartLiveKey = "live_profiles.allow_games_start_live";
inline constexpr std::string_view kTtsTimeoutKey = "live_profiles.tts_timeout_ms";
inline constexpr std::string_view kPanicShortcutKey = "live_profiles.panic_shortcut";
inline constexpr std::uint32_t kDefaultTtsTimeoutMs = 3000;
inline constexpr std::uint32_t kMinTtsTimeoutMs = 500;
inline constexpr std::uint32_t kMaxTtsTimeoutMs = 15000;
inline constexpr std::size_t kMaxPanicShortcutChars = 64;
inline constexpr std::string_view kDefaultPanicShortcut = "cmd+alt+escape";

struct LpSettings {
  bool allow_games_start_live = false;
  std::uint32_t tts_timeout_ms = kDefaultTtsTimeoutMs;
  std::string panic_shortcut = std::string(kDefaultPanicShortcut);
  bool panic_shortcut_registered = false;

  friend bool operator==(const LpSettings&, const LpSettings&) = default;
};

constexpr auto json_shape(std::type_identity<LpSettings>) {
  using S = LpSettings;
  return json::record<S>("LpSettings", json::field("allow_games_start_live", &S::allow_games_start_live),
                         json::field("tts_timeout_ms", &S::tts_timeout_ms),
                         json::field("panic_shortcut", &S::panic_shortcut),
                         json::field("panic_shortcut_registered", &S::panic_shortcut_registered));
}

// The settings as the UI sends them: a negative or fractional timeout does not decode.
struct LpSettingsInput {
  bool allow_games_start_live = false;
  std::uint64_t tts_timeout_ms = 0;
  std::string panic_shortcut;
  std::optional<bool> panic_shortcut_registered;  // accepted and ignored
};

constexpr auto json_shape(std::type_identity<LpSettingsInput>) {
  using S = LpSettingsInput;
  return json::record<S>("LpSettings", json::field("allow_games_start_live", &S::allow_games_start_live),
                         json::field("tts_timeout_ms", &S::tts_timeout_ms),
                         json::field("panic_shortcut", &S::panic_shortcut),
                         json::field("panic_shortcut_registered", &S::panic_shortcut_registered));
}

}  // namespace qv::app::live_profiles
