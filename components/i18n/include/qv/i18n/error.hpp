// qv/i18n/error.hpp - the error of building the translation catalogue.
//
// Two kinds: the header document is wrong (`Config`, with the name of the bad key or the
// parser's message), or one namespace document is wrong (`File`, with its language, its
// namespace and what was found). Both mean a defective data file, never a user mistake.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::i18n {

struct Error {
  // Values are only ever appended.
  enum class Code : std::uint8_t {
    Config,  // the header document
    File,    // one namespace document
  };

  Code code = Code::Config;
  std::string lang;     // File only
  std::string ns;       // File only
  std::string message;  // the bad key, the parser's text or the flattening problem

  [[nodiscard]] static Error config(std::string message) { return {Code::Config, {}, {}, std::move(message)}; }
  [[nodiscard]] static Error file(std::string lang, std::string ns, std::string message) {
    return {Code::File, std::move(lang), std::move(ns), std::move(message)};
  }

  // "cabecera del catálogo no válida: fallback", "documento del catálogo no válido (en/agent): ...".
  [[nodiscard]] std::string display() const;
  // For the fatal message: "Config(fallback)", "File(en, agent, tray: solo strings y objetos)".
  [[nodiscard]] std::string debug() const;

  friend bool operator==(const Error&, const Error&) = default;
};

// "I18N_CONFIG", "I18N_FILE".
[[nodiscard]] std::string_view code_name(Error::Code code) noexcept;
// "cabecera del catálogo no válida", "documento del catálogo no válido".
[[nodiscard]] std::string_view display_text(Error::Code code) noexcept;

}  // namespace qv::i18n
