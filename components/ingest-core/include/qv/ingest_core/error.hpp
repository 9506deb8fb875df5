// qv/ingest_core/error.hpp - why a batch document could not be made.
//
// Writing a document fails in one of three ways: its JSON text cannot be written (a text that is
// not UTF-8), compression fails, or a document over the size limits holds fewer than two rows and
// minutes and so cannot be halved. `message()` gives "json: <detail>", "gzip: <detail>" and
// "el lote no se puede partir".
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ingest_core {

// Values are only ever appended.
enum class Code : std::uint8_t {
  Json,          // the JSON text could not be written; detail = why
  Gzip,          // the compressor failed; detail = its message
  Unsplittable,  // over the limits with fewer than two rows and minutes
};

// Stable upper-case code: "INGEST_BATCH_JSON", "INGEST_BATCH_GZIP", "INGEST_BATCH_UNSPLITTABLE".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people: "json", "gzip", "el lote no se puede partir".
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  std::string detail;

  // The display text, then ": " and the detail when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::ingest_core
