// voice/commands/speed.hpp - `voice_speed_set` and `voice_volume_set`, the reader's quick controls.
//
// The value is clamped (speed 0.7..1.5, volume 0..1; one that is not a finite 32-bit float is
// refused) and written into the preset in force when there is one ("presets.json", with its
// `updated_at_ms`), else into the stored voice settings; the reader takes it at once,
// "voice://presets" is emitted, the stored settings are saved under "voice.reader" and the answer
// is the preset list. A failed save answers "COMMON_INTERNAL" although the change is in effect.
//
// Lives on: the command's task; the change on the blocking pool; the save on the task.
// Errors: platform::CommandError.
#pragma once

#include <memory>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/shape.hpp"
#include "settings/settings_repository.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

enum class ReaderKnob : std::uint8_t { Speed, Volume };

struct SpeedArgs {
  double speed = 1.0;
};
constexpr auto json_shape(std::type_identity<SpeedArgs>) {
  return json::record<SpeedArgs>("SpeedArgs", json::field("speed", &SpeedArgs::speed));
}
struct VolumeArgs {
  double volume = 0.8;
};
constexpr auto json_shape(std::type_identity<VolumeArgs>) {
  return json::record<VolumeArgs>("VolumeArgs", json::field("volume", &VolumeArgs::volume));
}

// The blocking step: answers the preset list after the change and the "voice://presets" event.
[[nodiscard]] std::expected<json::OrderedValue, voice_core::VoiceError> set_reader_knob(VoiceService& service,
                                                                                       ReaderKnob knob, double value);

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_reader_knob_set(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, settings::SettingsRepository repo,
    ReaderKnob knob, double value);

}  // namespace qv::app::voice
