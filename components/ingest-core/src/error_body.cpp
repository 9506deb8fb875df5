// qv/ingest_core/error_body.cpp - reading an upload error body with the strict reader.
#include "qv/ingest_core/error_body.hpp"

#include "qv/json/strict_reader.hpp"

namespace qv::ingest_core {

std::expected<Envelope, json::ReadError> read_envelope(std::string_view body) {
  return json::read_text<Envelope>(body);
}

}  // namespace qv::ingest_core
