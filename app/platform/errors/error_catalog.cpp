// platform/errors/error_catalog.cpp - reading the catalogue document and checking codes against it.
#include "platform/errors/error_catalog.hpp"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "qv/json/strict_reader.hpp"

namespace qv::app::platform {
namespace {

constexpr std::string_view kFallbackCode = "COMMON_INTERNAL";

struct CatalogEntry {
  std::string code;
  std::uint16_t http = 0;
  std::string i18n_key;
  bool retryable = false;
};
constexpr auto json_shape(std::type_identity<CatalogEntry>) {
  return json::record<CatalogEntry>(
      "CatalogEntry", json::field("code", &CatalogEntry::code), json::field("http", &CatalogEntry::http),
      json::field("i18n_key", &CatalogEntry::i18n_key), json::field("retryable", &CatalogEntry::retryable));
}

struct CatalogFile {
  std::vector<CatalogEntry> errors;
};
constexpr auto json_shape(std::type_identity<CatalogFile>) {
  return json::record<CatalogFile>("CatalogFile", json::field("errors", &CatalogFile::errors));
}

const std::set<std::string, std::less<>>& embedded_codes() {
  static const std::set<std::string, std::less<>> kCodes = catalog_codes(error_catalog_document());
  return kCodes;
}

}  // namespace

std::set<std::string, std::less<>> catalog_codes(std::string_view document) {
  std::expected<CatalogFile, json::ReadError> file = json::read_text<CatalogFile>(document);
  std::set<std::string, std::less<>> codes;
  if (!file) return codes;
  for (CatalogEntry& entry : file->errors) codes.insert(std::move(entry.code));
  return codes;
}

std::string checked_error_code(std::string code) {
  const std::set<std::string, std::less<>>& codes = embedded_codes();
  if (codes.contains(code)) return code;
  return std::string(kFallbackCode);
}

}  // namespace qv::app::platform
