// live_profiles/commands/sound_commands.cpp - the three sound commands.
#include "live_profiles/commands/sound_commands.hpp"

#include <utility>

#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::live_profiles {
namespace {

// Answers the sound commands: check and preview share one coroutine that differs only in the desk
// call, while picking only opens the dialog. The path is tested before the desk, so a relative
// path gives the input error even when no desk exists. The coroutine owns its arguments and a
// share of the desk, which keeps the desk alive while it is awaited.
boost::asio::awaitable<json::OrderedValue> sound(SoundArgs args, std::shared_ptr<SoundDesk> desk, bool preview) {
  // Trimming serves this test only; the desk receives the path as sent.
  if (!is_absolute_path(text::trim(args.path))) {
    co_return sound_check_json(SoundCheck{false, std::nullopt, "VOICE_INVALID_INPUT"});
  }
  if (!desk) co_return sound_check_json(SoundCheck{false, std::nullopt, "VOICE_ENGINE_INIT"});
  if (preview) {
    const SoundCheck played = co_await desk->preview(std::move(args.path), args.volume);
    co_return sound_check_json(played);
  }
  const SoundCheck checked = co_await desk->check(std::move(args.path), args.volume);
  co_return sound_check_json(checked);
}

}  // namespace

boost::asio::awaitable<json::OrderedValue> live_profiles_check_sound(SoundArgs args, std::shared_ptr<SoundDesk> desk) {
  // Not a coroutine itself: the arguments move straight into the frame of the shared one, which
  // starts when the caller awaits it.
  return sound(std::move(args), std::move(desk), false);
}

boost::asio::awaitable<json::OrderedValue> live_profiles_preview_sound(SoundArgs args, std::shared_ptr<SoundDesk> desk) {
  return sound(std::move(args), std::move(desk), true);
}

boost::asio::awaitable<json::OrderedValue> live_profiles_pick_sound(LiveProfilesState& lp) {
  std::optional<std::filesystem::path> chosen = co_await lp.files.pick(ProfileFileDialog::Sound, "");
  // A cancelled dialog is an answer, not an error.
  if (!chosen) co_return json::OrderedValue(nullptr);
  co_return json::OrderedValue(text::to_utf8_lossy(chosen->string()));
}

}  // namespace qv::app::live_profiles
