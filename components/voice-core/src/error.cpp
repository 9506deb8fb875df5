// qv/voice_core/error.cpp - codes and Spanish texts of VoiceError.
#include "qv/voice_core/error.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <utility>

namespace qv::voice_core {
namespace {

// Gives each voice error a stable code name and a Spanish message, and builds the message only
// when display() is called. A VoiceError holds its code plus either a detail text or, for a
// rejected consent, a list of reasons; display() puts that into the "{}" of the code's text. The
// table, carries_nothing() and the constructor must agree on which codes carry something.
struct CodeInfo {
  std::string_view name;
  std::string_view text;  // "{}" stands for what the variant carries; empty braces absent = nothing
};

// Rows are looked up by the numeric value of Code, so they must follow the enum's order. A text
// needs "{}" unless carries_nothing() names its code.
constexpr std::array<CodeInfo, 17> kCodeInfos = {{
    {"VOICE_MODEL_MISSING", "falta el modelo {}"},
    {"VOICE_MODEL_CORRUPT", "modelo dañado: {}"},
    {"VOICE_ENGINE_INIT", "no se pudo iniciar el motor de voz: {}"},
    {"VOICE_SYNTHESIS", "falló la síntesis: {}"},
    {"VOICE_ASR", "falló el reconocimiento de voz: {}"},
    {"VOICE_AUDIO_DEVICE", "dispositivo de audio: {}"},
    {"VOICE_MIC_PERMISSION", "sin permiso para usar el micrófono"},
    {"VOICE_CONSENT_REJECTED", "consentimiento rechazado: {}"},
    {"VOICE_CONSENT_EXPIRED", "la frase de consentimiento venció"},
    {"VOICE_INVALID_INPUT", "entrada inválida: {}"},
    {"VOICE_IO", "error de archivos: {}"},
    {"VOICE_DOWNLOAD", "descarga fallida: {}"},
    {"VOICE_CANCELLED", "cancelado"},
    {"VOICE_SOUND_NOT_FOUND", "sonido no encontrado: {}"},
    {"VOICE_SOUND_TOO_LARGE", "sonido demasiado grande: {}"},
    {"VOICE_SOUND_UNSUPPORTED", "formato de sonido no soportado: {}"},
    {"VOICE_SOUND_DECODE", "no se pudo decodificar el sonido: {}"},
}};

const CodeInfo& info(Code code) { return kCodeInfos[static_cast<std::size_t>(code)]; }

bool carries_nothing(Code code) {
  return code == Code::MicPermission || code == Code::ConsentExpired || code == Code::Cancelled;
}

}  // namespace

std::string_view code_name(Code code) { return info(code).name; }

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// Detail given for a code that cannot show it is dropped; the reasons of a rejected consent come
// in through consent_rejected().
VoiceError::VoiceError(Code code, std::string detail) : code_(code) {
  if (!carries_nothing(code) && code != Code::ConsentRejected) detail_ = std::move(detail);
}

VoiceError VoiceError::consent_rejected(std::vector<std::string> reasons) {
  VoiceError error(Code::ConsentRejected);
  error.items_ = std::move(reasons);
  return error;
}

VoiceError VoiceError::from_io(const std::error_code& error) {
  // Compares with a portable condition, so the operating system's own code for a missing file
  // matches too.
  if (error == std::errc::no_such_file_or_directory) {
    return VoiceError(Code::Io, "no encontrado: " + error.message());
  }
  return VoiceError(Code::Io, error.message());
}

// Callable only on a temporary or a moved error, as it moves the object out into the result.
VoiceError VoiceError::with_cause(ErrorCause cause) && {
  cause_ = std::move(cause);
  return std::move(*this);
}

std::string VoiceError::display() const {
  const std::string_view text = info(code_).text;
  if (carries_nothing(code_)) return std::string(text);
  std::string carried;
  if (code_ == Code::ConsentRejected) {
    carried = "[";
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (i > 0) carried += ", ";
      carried += quote_text(items_[i]);
    }
    carried += "]";
  } else {
    carried = detail_;
  }
  // Reasons a and b end as ["a", "b"] in place of the braces. Without "{}" the search would yield
  // npos and slot + 2 would wrap to 1, garbling the message.
  const std::size_t slot = text.find("{}");
  return std::string(text.substr(0, slot)) + carried + std::string(text.substr(slot + 2));
}

}  // namespace qv::voice_core
