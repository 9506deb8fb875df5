// qv/shell/error.cpp - code names and Spanish texts of the shell's errors.
#include "qv/shell/error.hpp"

namespace qv::shell {

std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::NoWindow: return "SHELL_NO_WINDOW";
    case Code::InvalidEventName: return "SHELL_INVALID_EVENT_NAME";
    case Code::InvalidJson: return "SHELL_INVALID_JSON";
    case Code::UnknownCommand: return "SHELL_UNKNOWN_COMMAND";
    case Code::CommandDropped: return "SHELL_COMMAND_DROPPED";
    case Code::InvalidMessage: return "SHELL_INVALID_MESSAGE";
    case Code::Stopped: return "SHELL_STOPPED";
    case Code::DisplayUnavailable: return "SHELL_DISPLAY_UNAVAILABLE";
    case Code::TrayUnavailable: return "SHELL_TRAY_UNAVAILABLE";
    case Code::NoTray: return "SHELL_NO_TRAY";
    case Code::OpenFailed: return "SHELL_OPEN_FAILED";
    case Code::SetupFailed: return "SHELL_SETUP_FAILED";
    case Code::WrongThread: return "SHELL_WRONG_THREAD";
    case Code::AlreadyRunning: return "SHELL_ALREADY_RUNNING";
    case Code::Io: return "SHELL_IO";
    case Code::BridgeFailed: return "SHELL_BRIDGE_FAILED";
  }
  return "SHELL_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::NoWindow: return "no existe esa ventana";
    case Code::InvalidEventName: return "nombre de evento no válido";
    case Code::InvalidJson: return "JSON no válido";
    case Code::UnknownCommand: return "comando desconocido";
    case Code::CommandDropped: return "el comando terminó sin respuesta";
    case Code::InvalidMessage: return "mensaje de la página no válido";
    case Code::Stopped: return "el bucle principal ya no está en marcha";
    case Code::DisplayUnavailable: return "no hay pantalla disponible";
    case Code::TrayUnavailable: return "no se pudo crear el icono de la bandeja";
    case Code::NoTray: return "no existe ese icono de la bandeja";
    case Code::OpenFailed: return "no se pudo abrir";
    case Code::SetupFailed: return "falló la preparación de la aplicación";
    case Code::WrongThread: return "llamada desde un hilo que no es el principal";
    case Code::AlreadyRunning: return "el bucle principal ya se ejecutó";
    case Code::Io: return "entrada/salida";
    case Code::BridgeFailed: return "no se pudo iniciar el puente de pruebas";
  }
  return "error del shell desconocido";
}

std::string Error::message() const {
  std::string text(display_text(code));
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::shell
