// qv/tiktok_decoder/error.cpp - code names and Spanish texts of the decoder's errors.
#include "qv/tiktok_decoder/error.hpp"

namespace qv::tiktok_decoder {

// Maps decoder error codes to a fixed machine name and to a Spanish text, which Error::message
// joins with the error's own detail; a code outside the known ones gets a generic answer.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::InvalidProtobuf:
      return "DECODER_INVALID_PROTOBUF";
    case Code::InvalidGzip:
      return "DECODER_INVALID_GZIP";
  }
  return "DECODER_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::InvalidProtobuf:
      return "protobuf inválido";
    case Code::InvalidGzip:
      return "gzip inválido";
  }
  return "error de decodificación desconocido";
}

std::string Error::message() const {
  std::string text(display_text(code));
  // "gzip inválido" with the detail "flujo incompleto" reads "gzip inválido: flujo incompleto";
  // without a detail there is no colon.
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::tiktok_decoder
