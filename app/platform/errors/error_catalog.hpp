// platform/errors/error_catalog.hpp - the embedded catalogue of the cloud's error codes.
//
// Only codes the catalogue lists reach the UI; any other cloud code becomes "COMMON_INTERNAL". The
// document is compiled into the agent and read once, at the first check; a document that cannot
// be read leaves the set empty for the life of the process, which turns every cloud code into
// "COMMON_INTERNAL" and logs nothing.
//
// Lives on: any thread; the code set is built under a one-time initialiser and then only read.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace qv::app::platform {

// The embedded JSON document: {"version": 1, "errors": [{"code", "http", "i18n_key", "message",
// "owner", "retryable"}, ...]}.
[[nodiscard]] std::string_view error_catalog_document() noexcept;

// The codes a catalogue document lists. The document must be an object with "errors", a list of
// entries each with a text "code", an integer "http" from 0 to 65535, a text "i18n_key" and a
// boolean "retryable"; other keys are ignored. Empty when the document does not read so.
[[nodiscard]] std::set<std::string, std::less<>> catalog_codes(std::string_view document);

// `code` when the embedded catalogue lists it (exact, case-sensitive match), else "COMMON_INTERNAL".
[[nodiscard]] std::string checked_error_code(std::string code);

}  // namespace qv::app::platform
