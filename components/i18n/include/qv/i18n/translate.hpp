// qv/i18n/translate.hpp - the catalogue built into the agent, and lookups in it.
//
// The data file is compiled in from components/i18n/locales (checked at build time: the same keys
// in every language, only strings and objects, whole plural sets). The catalogue is built from it
// on first use, once per process; a thread that needs it meanwhile waits. A data file that does
// not build is a defect of the build: the first use writes "catálogo i18n embebido inválido"
// with the error to standard error and the log, and ends the process.
//
// The UI language is the caller's: the application passes its current UI language (an empty or
// unknown code reads as the fallback, "es").
//
//   std::string title = qv::i18n::translate(language, "agent:shell.window_title");
//
// Lives on: any thread (the catalogue is immutable once built).
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/i18n/catalog.hpp"

namespace qv::i18n {

// The process's catalogue, built on the first call.
[[nodiscard]] const Catalog& embedded_catalog();

// `Catalog::translate` on the embedded catalogue.
[[nodiscard]] std::string translate(std::string_view language, std::string_view key, std::span<const Var> vars = {});
[[nodiscard]] std::string translate(std::string_view language, std::string_view key, std::initializer_list<Var> vars);

[[nodiscard]] std::vector<std::string> language_chain(std::string_view code);
[[nodiscard]] std::optional<std::string> catalog_entry(std::string_view code, std::string_view ns);
[[nodiscard]] bool is_known_language(std::string_view code);

// The data file as compiled in: the header document and the documents in table order.
[[nodiscard]] std::string_view embedded_header() noexcept;
[[nodiscard]] std::span<const DocumentSource> embedded_documents() noexcept;

}  // namespace qv::i18n
