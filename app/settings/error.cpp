// settings/error.cpp - names and texts of the settings errors.
#include "settings/error.hpp"

namespace qv::app::settings {

std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::Platform:
      return "SETTINGS_PLATFORM";
    case Code::PortOutOfRange:
      return "SETTINGS_PORT_OUT_OF_RANGE";
    case Code::PortInUse:
      return "SETTINGS_PORT_IN_USE";
  }
  return "SETTINGS_PLATFORM";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::Platform:
      return "fallo de la plataforma";
    case Code::PortOutOfRange:
      return "el puerto debe estar entre 1024 y 65535";
    case Code::PortInUse:
      return "el puerto ya está en uso";
  }
  return "fallo de la plataforma";
}

}  // namespace qv::app::settings
