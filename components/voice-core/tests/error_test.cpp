// qv/voice_core/error_test.cpp - codes and Spanish texts of VoiceError.
#include "qv/voice_core/error.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <system_error>

namespace qv::voice_core {
namespace error_test {
namespace {

// Pins the code names and Spanish texts that VoiceError yields. One test walks a table of variants
// built with a shared detail, another covers the rejection that carries a list, and the last
// converts from std::error_code. Each builds its own errors, so the tests can run in any order.
TEST(VoiceErrorTest, CodesAndTextsByVariant) {
  struct Case {
    Code code;
    std::string_view name;
    std::string_view shown;  // with the detail "x"
  };
  const Case cases[] = {
      {Code::ModelMissing, "VOICE_MODEL_MISSING", "falta el modelo x"},
      {Code::ModelCorrupt, "VOICE_MODEL_CORRUPT", "modelo dañado: x"},
      {Code::EngineInit, "VOICE_ENGINE_INIT", "no se pudo iniciar el motor de voz: x"},
      {Code::Synthesis, "VOICE_SYNTHESIS", "falló la síntesis: x"},
      {Code::Asr, "VOICE_ASR", "falló el reconocimiento de voz: x"},
      {Code::AudioDevice, "VOICE_AUDIO_DEVICE", "dispositivo de audio: x"},
      {Code::MicPermission, "VOICE_MIC_PERMISSION", "sin permiso para usar el micrófono"},
      {Code::ConsentExpired, "VOICE_CONSENT_EXPIRED", "la frase de consentimiento venció"},
      {Code::InvalidInput, "VOICE_INVALID_INPUT", "entrada inválida: x"},
      {Code::Io, "VOICE_IO", "error de archivos: x"},
      {Code::Download, "VOICE_DOWNLOAD", "descarga fallida: x"},
      {Code::Cancelled, "VOICE_CANCELLED", "cancelado"},
      {Code::SoundNotFound, "VOICE_SOUND_NOT_FOUND", "sonido no encontrado: x"},
      {Code::SoundTooLarge, "VOICE_SOUND_TOO_LARGE", "sonido demasiado grande: x"},
      {Code::SoundUnsupported, "VOICE_SOUND_UNSUPPORTED", "formato de sonido no soportado: x"},
      {Code::SoundDecode, "VOICE_SOUND_DECODE", "no se pudo decodificar el sonido: x"},
  };
  for (const auto& c : cases) {
    // The variants get the same detail, so a shown text without x, such as "cancelado", proves
    // that display() drops the detail for that code.
    const VoiceError error(c.code, "x");
    EXPECT_EQ(error.code_name(), c.name);
    EXPECT_EQ(error.display(), c.shown) << c.name;
  }
  // This code stays out of the table because its text is built from a list rather than a single
  // detail; here only the name is checked.
  EXPECT_EQ(code_name(Code::ConsentRejected), "VOICE_CONSENT_REJECTED");
}

TEST(VoiceErrorTest, ConsentRejectedShowsAQuotedList) {
  // The entries hold a quote, a backslash and a newline, which must come out escaped, so the list
  // stays on one line.
  const auto error = VoiceError::consent_rejected({"frase \"mal\"", "a\\b", "c\nd"});
  EXPECT_EQ(error.display(), R"(consentimiento rechazado: ["frase \"mal\"", "a\\b", "c\nd"])");
  // An empty list still prints its brackets.
  EXPECT_EQ(VoiceError::consent_rejected({}).display(), "consentimiento rechazado: []");
}

TEST(VoiceErrorTest, FromIoNamesMissingFiles) {
  const auto missing = VoiceError::from_io(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(missing.code_name(), "VOICE_IO");
  // Only the prefix is compared, which leaves the wording after it free.
  EXPECT_TRUE(missing.detail().starts_with("no encontrado: "));
  EXPECT_TRUE(missing.display().starts_with("error de archivos: no encontrado: "));
  // Other errors keep the system message without a prefix. Comparing with message() avoids fixing
  // text that differs between platforms.
  const auto denied = VoiceError::from_io(std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(denied.detail(), std::make_error_code(std::errc::permission_denied).message());
}

}  // namespace
}  // namespace error_test
}  // namespace qv::voice_core
