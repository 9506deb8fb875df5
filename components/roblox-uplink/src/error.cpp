// roblox_uplink/src/error.cpp - code names and Spanish prefixes of the uplink's errors.
#include "qv/roblox_uplink/error.hpp"

namespace qv::roblox_uplink {

std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::Sqlite:
      return "ROBLOX_UPLINK_SQLITE";
    case Code::UnknownState:
      return "ROBLOX_UPLINK_UNKNOWN_STATE";
    case Code::TokenUnavailable:
      return "ROBLOX_UPLINK_TOKEN_UNAVAILABLE";
    case Code::StoreUnavailable:
      return "ROBLOX_UPLINK_STORE_UNAVAILABLE";
    case Code::HttpClient:
      return "ROBLOX_UPLINK_HTTP_CLIENT";
  }
  return "ROBLOX_UPLINK_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::Sqlite:
      return "error de SQLite";
    case Code::UnknownState:
      return "estado de juego desconocido";
    case Code::TokenUnavailable:
      return "token no disponible";
    case Code::StoreUnavailable:
      return "base local no disponible";
    case Code::HttpClient:
      return "cliente HTTP";
  }
  return "error desconocido";
}

std::string UplinkError::message() const {
  std::string out(display_text(code));
  out += ": ";
  out += text;
  return out;
}

}  // namespace qv::roblox_uplink
