// qv/ingest_store/error.cpp - code names and Spanish texts of the store's errors.
#include "qv/ingest_store/error.hpp"

namespace qv::ingest_store {

// Gives each error code a stable name and a Spanish text, and builds the full message from that
// text and the error's detail. Neither switch has a default, so a compiler can warn about a code
// left out; the final returns cover values outside the enum.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::Storage:
      return "INGEST_STORAGE";
    case Code::NoRow:
      return "INGEST_NO_ROW";
    case Code::OutOfRange:
      return "INGEST_OUT_OF_RANGE";
    case Code::Batch:
      return "INGEST_BATCH";
    case Code::InvalidInstant:
      return "INGEST_INVALID_INSTANT";
    case Code::InvalidId:
      return "INGEST_INVALID_ID";
  }
  return "INGEST_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::Storage:
      return "sqlite";
    case Code::NoRow:
      return "sqlite: ninguna fila";
    case Code::OutOfRange:
      return "sqlite: valor fuera de rango";
    case Code::Batch:
      return "lote";
    case Code::InvalidInstant:
      return "instante inválido";
    case Code::InvalidId:
      return "identificador inválido";
  }
  return "error de ingesta desconocido";
}

std::string Error::message() const {
  // For a bad id, parse_uuid stores a complete message as the detail, so it stands alone; a
  // Storage error with detail "x" reads "sqlite: x".
  if (code == Code::InvalidId && !detail.empty()) return detail;
  std::string text(display_text(code));
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::ingest_store
