// voice/commands/command_layer.cpp - voice failures as command errors, and the language argument.
#include "voice/commands/command_layer.hpp"

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::voice {
namespace {

constexpr log::Target kLog{"voice"};

}  // namespace

std::string_view voice_error_code(voice_core::Code code) { return voice_core::code_name(code); }

platform::CommandError command_error_from_voice(const voice_core::VoiceError& error) {
  const std::string code(voice_error_code(error.code()));
  // A cancellation is an expected end, so it is logged without the error text and below warning
  // level; it is still returned to the caller as an error.
  if (error.code() == voice_core::Code::Cancelled) {
    kLog.info("voice.ipc_error", {{"code", code}});
  } else {
    kLog.warn("voice.ipc_error", {{"code", code}, {"error", error.display()}});
  }
  platform::CommandError out = platform::CommandError::from_code(code);
  // The whole detail is compared, so the reason appears only while the microphone failure carries
  // exactly this constant; any added word would lose it.
  if (error.code() == voice_core::Code::AudioDevice && error.detail() == kMicNoSignalText) {
    out.reason = "VOICE_MIC_NO_SIGNAL";
  }
  if (error.code() == voice_core::Code::ConsentRejected) {
    // Items "a" and "b" give the reason "a" and one field for each. The emptiness test is needed
    // because `front()` on an empty list is undefined.
    if (!error.items().empty()) out.reason = error.items().front();
    for (const std::string& item : error.items()) out.fields.push_back({"consent", item, ""});
  }
  return out;
}

std::expected<std::optional<voice_core::Lang>, voice_core::VoiceError> parse_command_lang(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The trimmed view points into the caller's string, so the error message below copies it. Blank
  // text such as two spaces trims to empty and counts as no language.
  const std::string_view trimmed = text::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  if (auto lang = voice_core::parse_lang(trimmed)) return lang;
  return std::unexpected(
      voice_core::VoiceError(voice_core::Code::InvalidInput, "idioma desconocido: " + std::string(trimmed)));
}

}  // namespace qv::app::voice
