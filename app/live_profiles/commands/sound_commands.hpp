// live_profiles/commands/sound_commands.hpp - checking, previewing and choosing a sound file.
//
// Check and preview go through the sound desk (sound_desk.hpp); without one (no voice service)
// a valid path answers {"ok": false, "code": "VOICE_ENGINE_INIT"}. Pick opens the file dialog for
// WAV, MP3 and Ogg files and answers the chosen path, or null.
//
// Lives on: the calling task.
// Errors: none of their own: failures are answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/services/live_profiles_state.hpp"
#include "live_profiles/services/sound_desk.hpp"

namespace qv::app::live_profiles {

struct SoundArgs {
  std::string path;
  std::optional<std::uint32_t> volume;  // percent
};
constexpr auto json_shape(std::type_identity<SoundArgs>) {
  return json::record<SoundArgs>("SoundArgs", json::field("path", &SoundArgs::path),
                                 json::field("volume", &SoundArgs::volume));
}

[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_check_sound(SoundArgs args,
                                                                                 std::shared_ptr<SoundDesk> desk);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_preview_sound(SoundArgs args,
                                                                                   std::shared_ptr<SoundDesk> desk);
[[nodiscard]] boost::asio::awaitable<json::OrderedValue> live_profiles_pick_sound(LiveProfilesState& lp);

}  // namespace qv::app::live_profiles
