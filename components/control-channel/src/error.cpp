// control_channel/src/error.cpp - display and debug texts of the control channel's failures.
#include "qv/control_channel/error.hpp"

#include <fmt/format.h>

#include <string>

namespace qv::control_channel {

std::string EnvelopeDecodeError::display() const {
  switch (kind) {
    case Kind::Json:
      return fmt::format("JSON inválido: {}", message);
    case Kind::UnsupportedVersion:
      return fmt::format("versión de sobre no soportada: {}", version);
    case Kind::InvalidData:
      break;
  }
  return fmt::format("datos inválidos en {}: {}", type, message);
}

std::string EncodeError::display() const { return fmt::format("no se pudo escribir {}: {}", kind, message); }

std::string SessionError::display() const {
  if (kind == Kind::SessionEnded) return "sesión terminada";
  return fmt::format("sesión no disponible: {}", text);
}

std::string SessionError::debug() const {
  if (kind == Kind::SessionEnded) return "SessionEnded";
  return fmt::format("Unavailable({})", text);
}

std::string WsError::debug() const {
  switch (kind) {
    case Kind::Http:
      return fmt::format("Http({})", status);
    case Kind::Network:
      return fmt::format("Network({})", text);
    case Kind::Closed:
      return close_code ? fmt::format("Closed({})", *close_code) : std::string("Closed(none)");
    case Kind::Watchdog:
      break;
  }
  return "Watchdog";
}

std::string ControlApiError::display() const {
  switch (kind) {
    case Kind::Network:
      return fmt::format("error de red: {}", text);
    case Kind::Http:
      return fmt::format("HTTP {} {}", status, code);
    case Kind::Decode:
      break;
  }
  return fmt::format("respuesta no reconocida: {}", text);
}

std::string ControlApiError::debug() const {
  switch (kind) {
    case Kind::Network:
      return fmt::format("Network({})", text);
    case Kind::Http:
      return fmt::format("Http {{ status: {}, code: {}, details: {} }}", status, json::Value(code).dump(),
                         details.dump(-1, ' ', false, json::Value::error_handler_t::replace));
    case Kind::Decode:
      break;
  }
  return fmt::format("Decode({})", text);
}

std::string debug_text(const ControlCallError& error) {
  if (const auto* session = std::get_if<SessionError>(&error)) return fmt::format("Auth({})", session->debug());
  return fmt::format("Api({})", std::get<ControlApiError>(error).debug());
}

}  // namespace qv::control_channel
