// platform/errors/platform_error.hpp - the error of the platform services.
//
// Storage, files, building the HTTP client, the credential store and failed checks end in one of
// five kinds, each carrying one text. The display form (Spanish, for logs and people) is a fixed
// prefix per kind followed by that text; commands never show it, they answer "COMMON_INTERNAL".
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::app::platform {

struct PlatformError {
  // Values are only ever appended.
  enum class Kind : std::uint8_t {
    HttpClient,  // building an HTTP client
    Storage,     // SQLite, the database writer and readers
    Keyring,     // the operating system's credential store
    Io,          // the file system and starting threads
    Invalid,     // a value that fails a check
  };

  Kind kind;
  std::string text;

  [[nodiscard]] static PlatformError http_client(std::string text) { return {Kind::HttpClient, std::move(text)}; }
  [[nodiscard]] static PlatformError storage(std::string text) { return {Kind::Storage, std::move(text)}; }
  [[nodiscard]] static PlatformError keyring(std::string text) { return {Kind::Keyring, std::move(text)}; }
  [[nodiscard]] static PlatformError io(std::string text) { return {Kind::Io, std::move(text)}; }
  [[nodiscard]] static PlatformError invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }

  // "almacenamiento local: el hilo escritor terminó".
  [[nodiscard]] std::string display() const;
  // For logs only: the kind's name and the text in parentheses, "Storage(el hilo escritor terminó)".
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

// Stable upper-case code: "PLATFORM_HTTP_CLIENT", "PLATFORM_STORAGE", "PLATFORM_KEYRING",
// "PLATFORM_IO", "PLATFORM_INVALID".
[[nodiscard]] std::string_view code_name(PlatformError::Kind kind) noexcept;

// The Spanish prefix of the display form, without the ": " that joins it to the text
// ("almacenamiento local").
[[nodiscard]] std::string_view display_prefix(PlatformError::Kind kind) noexcept;

}  // namespace qv::app::platform
