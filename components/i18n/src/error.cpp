// qv/i18n/error.cpp - codes and texts of the catalogue's build error.
#include "qv/i18n/error.hpp"

namespace qv::i18n {

std::string_view code_name(Error::Code code) noexcept {
  switch (code) {
    case Error::Code::Config:
      return "I18N_CONFIG";
    case Error::Code::File:
      return "I18N_FILE";
  }
  return "I18N_UNKNOWN";
}

std::string_view display_text(Error::Code code) noexcept {
  switch (code) {
    case Error::Code::Config:
      return "cabecera del catálogo no válida";
    case Error::Code::File:
      return "documento del catálogo no válido";
  }
  return "error del catálogo";
}

std::string Error::display() const {
  std::string out(display_text(code));
  if (code == Code::File) {
    out += " (" + lang + "/" + ns + ")";
  }
  out += ": ";
  out += message;
  return out;
}

std::string Error::debug() const {
  if (code == Code::Config) return "Config(" + message + ")";
  return "File(" + lang + ", " + ns + ", " + message + ")";
}

}  // namespace qv::i18n
