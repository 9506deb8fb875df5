// qv/i18n/translate.cpp - the embedded catalogue, built once on first use.
#include "qv/i18n/translate.hpp"

#include <cstdio>
#include <cstdlib>
#include <expected>

#include "embedded_data.hpp"
#include "qv/log/log.hpp"

namespace qv::i18n {
namespace {

// Free functions forward each lookup to one process-wide catalogue, parsed from the embedded
// header and document table on first use. The two accessors at the end hand out that embedded data
// directly and build nothing. A catalogue that fails to build ends the process, so callers get no
// load error to handle.
constexpr log::Target kLog{"i18n"};

[[noreturn]] void stop_on_defective_catalog(const Error& error) {
  const std::string message = "catálogo i18n embebido inválido: " + error.debug();
  kLog.error("i18n.catalog_invalid", {{"error", message}});
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

}  // namespace

const Catalog& embedded_catalog() {
  // A function-local static: built by the first caller, later callers wait for it.
  static const std::expected<Catalog, Error> built =
      Catalog::build(detail::embedded_header_text(), detail::embedded_document_table());
  // Tested on each call, though a failed build never gets past the first one:
  // stop_on_defective_catalog aborts, so the dereference below always finds a value.
  if (!built) stop_on_defective_catalog(built.error());
  return *built;
}

std::string translate(std::string_view language, std::string_view key, std::span<const Var> vars) {
  return embedded_catalog().translate(language, key, vars);
}

std::string translate(std::string_view language, std::string_view key, std::initializer_list<Var> vars) {
  return embedded_catalog().translate(language, key, vars);
}

std::vector<std::string> language_chain(std::string_view code) { return embedded_catalog().language_chain(code); }

std::optional<std::string> catalog_entry(std::string_view code, std::string_view ns) {
  return embedded_catalog().catalog_entry(code, ns);
}

bool is_known_language(std::string_view code) { return embedded_catalog().is_known_language(code); }

std::string_view embedded_header() noexcept { return detail::embedded_header_text(); }

std::span<const DocumentSource> embedded_documents() noexcept { return detail::embedded_document_table(); }

}  // namespace qv::i18n
