// voice/settings.hpp - the voice settings record stored under "voice.reader".
//
// `VoicePrefs` holds the chat reader's settings, the voice per language and how other languages
// are read, the synthesis options, the output and input devices, the reader volume, the compute
// device, the model quality and its automatic tuning, and the enrolment options. The stored text
// is the record as a generic JSON value (every object's keys in byte order, floats in their
// shortest form); readers accept any key order and the array form. A stored value that is not a
// valid record falls back to the defaults as a whole, after a copy of it was kept under
// "voice.reader.invalid" (never over an earlier copy), so the next save cannot lose it.
//
// Lives on: any thread (plain values; the load and save run as tasks over the settings table).
// Errors: json::ReadError for a record that does not read; platform::PlatformError from the table.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/platform_error.hpp"
#include "qv/json/node_view.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "qv/voice_audio/devices.hpp"
#include "qv/voice_chat/settings.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "settings/settings_repository.hpp"

namespace qv::app::voice {

inline constexpr std::string_view kVoiceSettingsKey = "voice.reader";
inline constexpr std::string_view kInvalidVoiceSettingsKey = "voice.reader.invalid";

enum class DenoiseMode : std::uint8_t { Auto = 0, Always = 1, Never = 2 };
constexpr auto json_shape(std::type_identity<DenoiseMode>) {
  return json::enumeration<DenoiseMode>(
      {{"auto", DenoiseMode::Auto}, {"always", DenoiseMode::Always}, {"never", DenoiseMode::Never}});
}

struct EnrollOptions {
  std::optional<voice_core::Quality> quality;
  DenoiseMode denoise = DenoiseMode::Auto;
  std::uint64_t target_ms = 10000;
  std::uint64_t takes = 3;
  bool similarity = true;
  bool ab = true;
  friend bool operator==(const EnrollOptions&, const EnrollOptions&) = default;
};
constexpr auto json_shape(std::type_identity<EnrollOptions>) {
  return json::record<EnrollOptions>(
      "EnrollOptions", json::field("quality", &EnrollOptions::quality),
      json::field("denoise", &EnrollOptions::denoise, json::kDefault),
      json::field("target_ms", &EnrollOptions::target_ms, json::kDefault),
      json::field("takes", &EnrollOptions::takes, json::kDefault),
      json::field("similarity", &EnrollOptions::similarity, json::kDefault),
      json::field("ab", &EnrollOptions::ab, json::kDefault));
}

struct VoicePrefs {
  voice_chat::Wire reader;
  voice_runtime::VoiceSelection voices;
  voice_audio::DeviceSelector output;
  voice_audio::DeviceSelector input;
  float volume = 0.8F;
  voice_core::DeviceSpec device = voice_core::DeviceSpec::automatic();
  voice_core::Quality quality = voice_core::Quality::Fast;
  std::optional<bool> quality_auto;  // unset only between a read and `normalize`
  EnrollOptions enroll;

  // The defaults: quality "fast" with its automatic tuning on.
  [[nodiscard]] static VoicePrefs defaults();
  // Volume, temperature, speed, enrolment bounds and active voices repaired; an unset
  // quality_auto becomes true for "fast" and false otherwise.
  [[nodiscard]] static VoicePrefs normalize(VoicePrefs prefs);

  friend bool operator==(const VoicePrefs&, const VoicePrefs&) = default;
};

// A voice id of the built-in form "builtin:<lang>:<name>".
[[nodiscard]] bool is_builtin_voice_id(std::string_view id);

// The record of a stored value (not yet normalised); keys it does not declare are ignored.
[[nodiscard]] std::expected<VoicePrefs, json::ReadError> read_voice_prefs(const json::Value& value);
// The same over a view of parsed text, where a key given twice is seen (and refused).
[[nodiscard]] std::expected<VoicePrefs, json::ReadError> read_voice_prefs(json::NodeView view);
// The stored form: a generic value, so every object's keys come out in byte order.
[[nodiscard]] json::Value voice_prefs_value(const VoicePrefs& prefs);

// Reads "voice.reader" and answers it normalised; never fails (the defaults stand in for a
// failed read, no stored value or an invalid one, each with its warning).
[[nodiscard]] boost::asio::awaitable<VoicePrefs> load_voice_settings(settings::SettingsRepository repo);
// Stores `prefs` under "voice.reader".
[[nodiscard]] boost::asio::awaitable<std::expected<void, platform::PlatformError>> store_voice_settings(
    settings::SettingsRepository repo, VoicePrefs prefs);

}  // namespace qv::app::voice
