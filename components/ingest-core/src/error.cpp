// qv/ingest_core/error.cpp - code names and Spanish texts of the batch document's errors.
#include "qv/ingest_core/error.hpp"

namespace qv::ingest_core {

// Maps each error code to a fixed name and a Spanish text, and joins that text with the error's
// detail into one message.
std::string_view code_name(Code code) noexcept {
  switch (code) {
    case Code::Json:
      return "INGEST_BATCH_JSON";
    case Code::Gzip:
      return "INGEST_BATCH_GZIP";
    case Code::Unsplittable:
      return "INGEST_BATCH_UNSPLITTABLE";
  }
  // Reached only by a value outside the enumerators.
  return "INGEST_BATCH_UNKNOWN";
}

std::string_view display_text(Code code) noexcept {
  switch (code) {
    case Code::Json:
      return "json";
    case Code::Gzip:
      return "gzip";
    case Code::Unsplittable:
      return "el lote no se puede partir";
  }
  return "error de lote desconocido";
}

std::string Error::message() const {
  std::string text(display_text(code));
  // An empty detail adds no separator, so the message never ends in a bare colon.
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  return text;
}

}  // namespace qv::ingest_core
