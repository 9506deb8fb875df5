// Tests of CommandError's JSON form, the platform error's texts, and the embedded error catalogue.
#include "platform/errors/command_error.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/errors/error_catalog.hpp"
#include "platform/errors/platform_error.hpp"
#include "qv/json/json.hpp"

namespace qv::app::platform {
namespace command_error_test {
namespace {

std::string wire(const CommandError& error) { return json::to_text(json::to_value(error).value()); }

TEST(CommandError, JsonFormOmitsEmptyFieldsAndAbsentReasonButKeepsANullRetry) {
  EXPECT_EQ(wire(CommandError::from_code("COMMON_INTERNAL")),
            R"({"code":"COMMON_INTERNAL","i18n_key":"errors:COMMON_INTERNAL","retry_after_ms":null})");
  EXPECT_EQ(wire(CommandError::with_key("NETWORK", "common:toast.offline")),
            R"({"code":"NETWORK","i18n_key":"common:toast.offline","retry_after_ms":null})");

  CommandError full =
      CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"), {FieldError{"age", "min", "13"}});
  full.reason = "too_young";
  full.retry_after_ms = 1500;
  EXPECT_EQ(wire(full), R"({"code":"COMMON_VALIDATION_FAILED","fields":[{"field":"age","param":"13","rule":"min"}],)"
                        R"("i18n_key":"errors:COMMON_VALIDATION_FAILED","reason":"too_young","retry_after_ms":1500})");
}

TEST(CommandError, WithFieldsReplacesTheWholeList) {
  const CommandError first = CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                                       {FieldError{"a", "required", ""}, FieldError{"b", "max", "3"}});
  const CommandError second = CommandError::with_fields(first, {FieldError{"c", "email", ""}});
  ASSERT_EQ(second.fields.size(), 1u);
  EXPECT_EQ(second.fields[0], (FieldError{"c", "email", ""}));
  EXPECT_EQ(second.code, "COMMON_VALIDATION_FAILED");
  EXPECT_EQ(second.i18n_key, "errors:COMMON_VALIDATION_FAILED");
}

TEST(PlatformError, DisplayAndDebugForms) {
  struct Case {
    PlatformError error;
    const char* display;
    const char* debug;
    const char* code;
  };
  const Case cases[] = {
      {PlatformError::http_client("tls"), "no se pudo crear el cliente HTTP: tls", "HttpClient(tls)",
       "PLATFORM_HTTP_CLIENT"},
      {PlatformError::storage("el hilo escritor terminó"), "almacenamiento local: el hilo escritor terminó",
       "Storage(el hilo escritor terminó)", "PLATFORM_STORAGE"},
      {PlatformError::keyring("bloqueado"), "almacén de credenciales: bloqueado", "Keyring(bloqueado)",
       "PLATFORM_KEYRING"},
      {PlatformError::io("disco lleno"), "entrada/salida: disco lleno", "Io(disco lleno)", "PLATFORM_IO"},
      {PlatformError::invalid("puerto"), "valor inválido: puerto", "Invalid(puerto)", "PLATFORM_INVALID"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(code_name(c.error.kind), c.code);
  }
}

TEST(ErrorCatalog, EmbeddedDocumentListsEveryCodeOncePerLineInTheFixedKeyOrder) {
  const std::set<std::string, std::less<>> codes = catalog_codes(error_catalog_document());
  EXPECT_EQ(codes.size(), 91u);

  std::istringstream lines{std::string(error_catalog_document())};
  std::string line;
  std::size_t entries = 0;
  while (std::getline(lines, line)) {
    if (!line.starts_with("    {")) continue;
    if (line.ends_with(',')) line.pop_back();
    const auto entry = json::read_text<json::OrderedValue>(line);
    ASSERT_TRUE(entry.has_value()) << line;
    std::vector<std::string> keys;
    for (const auto& item : entry->items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "http", "i18n_key", "message", "owner", "retryable"})) << line;
    EXPECT_EQ((*entry)["i18n_key"], "errors." + (*entry)["code"].get<std::string>()) << line;
    ++entries;
  }
  EXPECT_EQ(entries, codes.size());
}

TEST(ErrorCatalog, AnUnreadableDocumentGivesNoCodes) {
  const char* documents[] = {
      "",
      "not json",
      R"({"version": 1})",
      R"({"errors": [{"code": "A", "http": 400, "i18n_key": "errors.A"}]})",
      R"({"errors": [{"code": "A", "http": 70000, "i18n_key": "errors.A", "retryable": false}]})",
      R"({"errors": [{"code": "A", "http": "400", "i18n_key": "errors.A", "retryable": false}]})",
      R"({"errors": [{"code": "A", "http": 400, "i18n_key": "errors.A", "retryable": false}], "errors": []})",
  };
  for (const char* document : documents) EXPECT_TRUE(catalog_codes(document).empty()) << document;

  const auto extra_keys_ignored = catalog_codes(
      R"({"errors": [{"code": "A", "http": 0, "i18n_key": "x", "retryable": true, "owner": 5}], "v": null})");
  EXPECT_EQ(extra_keys_ignored, (std::set<std::string, std::less<>>{"A"}));
}

TEST(ErrorCatalog, CheckedCodePassesListedCodesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"AUTH_TOKEN_EXPIRED", "AUTH_TOKEN_EXPIRED"}, {"RATE_LIMITED", "RATE_LIMITED"},
      {"LOCAL_CURSOR_RESET", "LOCAL_CURSOR_RESET"}, {"GAME_REPO_ADO_UNAVAILABLE", "GAME_REPO_ADO_UNAVAILABLE"},
      {"common_internal", "COMMON_INTERNAL"},       {"NETWORK", "COMMON_INTERNAL"},
      {"SOMETHING_NEW", "COMMON_INTERNAL"},         {"", "COMMON_INTERNAL"},
      {"AUTH_TOKEN_EXPIRED ", "COMMON_INTERNAL"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(checked_error_code(code), expected) << code;
}

}  // namespace
}  // namespace command_error_test
}  // namespace qv::app::platform
