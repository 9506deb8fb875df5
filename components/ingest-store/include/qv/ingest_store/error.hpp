// qv/ingest_store/error.hpp - why an ingest store operation failed.
//
// The texts are those the ingest service logs and replies: an engine failure "sqlite: <engine
// text>", a missing row "sqlite: ninguna fila", a stored number outside its range "sqlite: valor
// fuera de rango: <column>", a batch document failure "lote: <json: ..., gzip: ..., el lote no se
// puede partir>", a stored time that does not parse "instante inválido: <text>", and a stored id
// that is not a UUID with the UUID reader's message.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ingest_store {

// Values are only ever appended.
enum class Code : std::uint8_t {
  Storage,         // the database engine or the writer failed; detail = its message
  NoRow,           // a row the operation needs is missing; detail = which
  OutOfRange,      // a stored number does not fit its type; detail = the column
  Batch,           // the batch document could not be made; detail = its message
  InvalidInstant,  // a stored time does not parse; detail = the text
  InvalidId,       // a stored id is not a UUID; detail = the reader's message
};

// Stable upper-case code: "INGEST_STORAGE", "INGEST_NO_ROW", "INGEST_OUT_OF_RANGE",
// "INGEST_BATCH", "INGEST_INVALID_INSTANT", "INGEST_INVALID_ID".
[[nodiscard]] std::string_view code_name(Code code) noexcept;

// Spanish text for people: "sqlite", "sqlite: ninguna fila", "sqlite: valor fuera de rango",
// "lote", "instante inválido", "identificador inválido".
[[nodiscard]] std::string_view display_text(Code code) noexcept;

struct Error {
  Code code;
  std::string detail;

  // InvalidId: the detail alone. Every other code: the display text, then ": " and the detail
  // when there is one.
  [[nodiscard]] std::string message() const;
};

}  // namespace qv::ingest_store
