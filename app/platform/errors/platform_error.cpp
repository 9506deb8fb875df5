// platform/errors/platform_error.cpp - codes, Spanish prefixes and the two text forms of PlatformError.
#include "platform/errors/platform_error.hpp"

namespace qv::app::platform {
namespace {

std::string_view kind_name(PlatformError::Kind kind) noexcept {
  switch (kind) {
    case PlatformError::Kind::HttpClient:
      return "HttpClient";
    case PlatformError::Kind::Storage:
      return "Storage";
    case PlatformError::Kind::Keyring:
      return "Keyring";
    case PlatformError::Kind::Io:
      return "Io";
    case PlatformError::Kind::Invalid:
      return "Invalid";
  }
  return "Unknown";
}

}  // namespace

std::string_view code_name(PlatformError::Kind kind) noexcept {
  switch (kind) {
    case PlatformError::Kind::HttpClient:
      return "PLATFORM_HTTP_CLIENT";
    case PlatformError::Kind::Storage:
      return "PLATFORM_STORAGE";
    case PlatformError::Kind::Keyring:
      return "PLATFORM_KEYRING";
    case PlatformError::Kind::Io:
      return "PLATFORM_IO";
    case PlatformError::Kind::Invalid:
      return "PLATFORM_INVALID";
  }
  return "PLATFORM_UNKNOWN";
}

std::string_view display_prefix(PlatformError::Kind kind) noexcept {
  switch (kind) {
    case PlatformError::Kind::HttpClient:
      return "no se pudo crear el cliente HTTP";
    case PlatformError::Kind::Storage:
      return "almacenamiento local";
    case PlatformError::Kind::Keyring:
      return "almacén de credenciales";
    case PlatformError::Kind::Io:
      return "entrada/salida";
    case PlatformError::Kind::Invalid:
      return "valor inválido";
  }
  return "error de plataforma";
}

std::string PlatformError::display() const {
  std::string out(display_prefix(kind));
  out += ": ";
  out += text;
  return out;
}

std::string PlatformError::debug() const {
  std::string out(kind_name(kind));
  out += '(';
  out += text;
  out += ')';
  return out;
}

}  // namespace qv::app::platform
