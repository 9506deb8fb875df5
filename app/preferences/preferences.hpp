// preferences/preferences.hpp - the effective UI preferences and the cloud account's copy.
//
// `Preferences` is what the UI uses: a supported language ("es" when none is chosen), a theme
// ("dark" or "light", "dark" when none is chosen) and the device's own language choice, null when
// the device holds none. `RemotePreferences` is the account's copy at "/v1/account/preferences";
// its texts are not checked when read.
//
// Lives on: any thread (plain values).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv/json/shape.hpp"

namespace qv::app::preferences {

inline constexpr std::string_view kFallbackTheme = "dark";
inline constexpr std::string_view kLanguageKey = "ui.language";
inline constexpr std::string_view kThemeKey = "ui.theme";
inline constexpr std::string_view kPreferencesChangedEvent = "preferences:changed";

// Exactly "dark" or "light".
[[nodiscard]] constexpr bool is_supported_theme(std::string_view theme) { return theme == "dark" || theme == "light"; }

struct Preferences {
  std::string language;
  std::string theme;
  std::optional<std::string> device_language;  // written as null when absent

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

constexpr auto json_shape(std::type_identity<Preferences>) {
  return json::record<Preferences>("Preferences", json::field("language", &Preferences::language),
                                   json::field("theme", &Preferences::theme),
                                   json::field("device_language", &Preferences::device_language));
}

struct RemotePreferences {
  std::string language;
  std::string theme;
  bool is_default = false;  // the server's defaults, not a choice stored for the account

  friend bool operator==(const RemotePreferences&, const RemotePreferences&) = default;
};

constexpr auto json_shape(std::type_identity<RemotePreferences>) {
  return json::record<RemotePreferences>("RemotePreferences", json::field("language", &RemotePreferences::language),
                                         json::field("theme", &RemotePreferences::theme),
                                         json::field("is_default", &RemotePreferences::is_default));
}

// The body of the cloud write.
struct RemotePreferencesWrite {
  std::string language;
  std::string theme;
};

constexpr auto json_shape(std::type_identity<RemotePreferencesWrite>) {
  return json::record<RemotePreferencesWrite>("RemotePreferencesWrite",
                                              json::field("language", &RemotePreferencesWrite::language),
                                              json::field("theme", &RemotePreferencesWrite::theme));
}

}  // namespace qv::app::preferences
