// qv/control_channel/error.hpp - the failures of the control channel, each with its display text.
//
// Decoding a received envelope, encoding an outbound one, taking the bearer token, a WebSocket
// attempt or session, and one request of the control HTTP API each fail with their own value.
// `display()` is the Spanish text for people; `debug()` is the form written into logs: the variant
// name followed by its fields.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qv/json/value.hpp"

namespace qv::control_channel {

// Why a received text is not a server message.
struct EnvelopeDecodeError {
  enum class Kind : std::uint8_t { Json, UnsupportedVersion, InvalidData };
  Kind kind = Kind::Json;
  std::string message;         // Json: the parser's text; InvalidData: the field-level text
  std::uint64_t version = 0;   // UnsupportedVersion: the received `v`
  std::string type;            // InvalidData: the envelope's type text

  // "JSON inválido: {}", "versión de sobre no soportada: {}", "datos inválidos en {}: {}".
  [[nodiscard]] std::string display() const;
};

// An outbound message that could not be written as JSON text (a text that is not UTF-8).
struct EncodeError {
  std::string kind;     // the message's type text
  std::string message;  // the writer's text

  // "no se pudo escribir {kind}: {message}"
  [[nodiscard]] std::string display() const;
};

// The bearer token could not be had.
struct SessionError {
  enum class Kind : std::uint8_t { SessionEnded, Unavailable };
  Kind kind = Kind::SessionEnded;
  std::string text;  // Unavailable: why

  [[nodiscard]] static SessionError ended() { return {Kind::SessionEnded, {}}; }
  [[nodiscard]] static SessionError unavailable(std::string why) { return {Kind::Unavailable, std::move(why)}; }

  // "sesión terminada"; "sesión no disponible: {}".
  [[nodiscard]] std::string display() const;
  [[nodiscard]] std::string debug() const;
  friend bool operator==(const SessionError&, const SessionError&) = default;
};

// The failure of one WebSocket attempt or session.
struct WsError {
  enum class Kind : std::uint8_t { Http, Network, Closed, Watchdog };
  Kind kind = Kind::Network;
  std::uint16_t status = 0;                   // Http: the handshake's answer status
  std::string text;                           // Network: the error's text
  std::optional<std::uint16_t> close_code;    // Closed: the server's close code, if any

  [[nodiscard]] static WsError http(std::uint16_t status) { return {Kind::Http, status, {}, {}}; }
  [[nodiscard]] static WsError network(std::string text) { return {Kind::Network, 0, std::move(text), {}}; }
  [[nodiscard]] static WsError closed(std::optional<std::uint16_t> code) { return {Kind::Closed, 0, {}, code}; }
  [[nodiscard]] static WsError watchdog() { return {Kind::Watchdog, 0, {}, {}}; }

  // "Http(401)", "Network(could not resolve)", "Closed(4001)", "Closed(none)", "Watchdog".
  [[nodiscard]] std::string debug() const;
};

// The failure of one request of the control HTTP API.
struct ControlApiError {
  enum class Kind : std::uint8_t { Network, Http, Decode };
  Kind kind = Kind::Network;
  std::string text;             // Network, Decode
  std::uint16_t status = 0;     // Http
  std::string code;             // Http: the answer's error code, empty when it has none
  json::Value details;          // Http: the answer's error details, null when absent

  // "error de red: {}"; "HTTP {status} {code}"; "respuesta no reconocida: {}".
  [[nodiscard]] std::string display() const;
  // "Network(text)", "Http { status: 503, code: \"X\", details: {...} }", "Decode(text)".
  [[nodiscard]] std::string debug() const;
};

// The failure of a poll or a post: the token step, or the request.
using ControlCallError = std::variant<SessionError, ControlApiError>;

// "Auth(SessionEnded)", "Auth(Unavailable(text))", "Api(Http { ... })".
[[nodiscard]] std::string debug_text(const ControlCallError& error);

}  // namespace qv::control_channel
