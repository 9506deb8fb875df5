// shell/config/error.cpp - code names and Spanish texts of the configuration's errors.
#include "shell/config/error.hpp"

namespace qv::app::shell_config {

std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::InvalidVersion: return "APP_CONFIG_INVALID_VERSION";
    case Code::InvalidUrl: return "APP_CONFIG_INVALID_URL";
    case Code::InvalidHost: return "APP_CONFIG_INVALID_HOST";
    case Code::InvalidPublicKey: return "APP_CONFIG_INVALID_PUBLIC_KEY";
    case Code::InvalidPluginSettings: return "APP_CONFIG_INVALID_PLUGIN_SETTINGS";
    case Code::InvalidWindow: return "APP_CONFIG_INVALID_WINDOW";
    case Code::InvalidPolicy: return "APP_CONFIG_INVALID_POLICY";
    case Code::MissingStartPage: return "APP_CONFIG_MISSING_START_PAGE";
    case Code::NotAllowed: return "SHELL_NOT_ALLOWED";
  }
  return "APP_CONFIG_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::InvalidVersion: return "versión no válida";
    case Code::InvalidUrl: return "URL no válida";
    case Code::InvalidHost: return "nombre de servidor no válido";
    case Code::InvalidPublicKey: return "clave pública de actualizaciones no válida";
    case Code::InvalidPluginSettings: return "ajustes de complementos no válidos";
    case Code::InvalidWindow: return "ventana mal configurada";
    case Code::InvalidPolicy: return "política de seguridad de contenido no válida";
    case Code::MissingStartPage: return "falta la página de inicio incrustada";
    case Code::NotAllowed: return "operación no permitida";
  }
  return "error de configuración desconocido";
}

std::string Error::message() const {
  std::string text(display_text(code));
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::app::shell_config
