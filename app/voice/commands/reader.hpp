// voice/commands/reader.hpp - the reader commands: say, pause, resume, skip, clear, get and set.
//
// `voice_say` checks its text (trimmed, 1 to 300 characters) before any work and answers whether
// the reader's control queue took it; the reader's own settings decide what is then spoken.
// `voice_skip` stops a playing preview first, with or without a runtime. `voice_reader_set`
// applies the settings (a restart when the output, compute device or quality change) under the
// service's apply lock, saves them under "voice.reader" after the lock is released, reports the
// runtime's status without waiting for it and answers the settings in force; the argument is
// read like the stored record, so a key given twice is refused.
//
// Lives on: the command's task; every reader operation on the blocking pool.
// Errors: platform::CommandError.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/shape.hpp"
#include "settings/settings_repository.hpp"
#include "voice/commands/command_layer.hpp"
#include "voice/settings.hpp"

namespace qv::app::voice {

struct SayArgs {
  std::string text;
  std::optional<voice_core::Lang> lang;
};
constexpr auto json_shape(std::type_identity<SayArgs>) {
  return json::record<SayArgs>("SayArgs", json::field("text", &SayArgs::text), json::field("lang", &SayArgs::lang));
}

struct ReaderSetArgs {
  VoicePrefs settings;
};
constexpr auto json_shape(std::type_identity<ReaderSetArgs>) {
  return json::record<ReaderSetArgs>(
      "ReaderSetArgs",
      json::field("settings", &ReaderSetArgs::settings, [](json::NodeView view) { return read_voice_prefs(view); }));
}

enum class ReaderControl : std::uint8_t { Pause, Resume, Skip, Clear };

// The settings as a command answers them: the nine keys in declared order.
[[nodiscard]] json::OrderedValue voice_prefs_json(const VoicePrefs& prefs);

[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_say(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, SayArgs args);
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_reader_control(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, ReaderControl control);
[[nodiscard]] CommandResult<json::OrderedValue> voice_reader_get(const VoiceService& service);
[[nodiscard]] boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_reader_set(
    async::Runtime& runtime, std::shared_ptr<VoiceService> service, settings::SettingsRepository repo,
    ReaderSetArgs args);

}  // namespace qv::app::voice
