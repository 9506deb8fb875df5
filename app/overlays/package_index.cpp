// overlays/package_index.cpp - reading the package index.
#include "overlays/package_index.hpp"

#include <utility>

#include <fmt/format.h>

#include "qv/json/strict_reader.hpp"

namespace qv::app::overlays {

// Reads the document into an Index before comparing the schema, so a document of the wrong shape
// reports the reader's message even when its schema differs too.
std::expected<Index, Error> read_index(const json::Value& document) {
  auto read = json::read_value<Index>(document);
  if (!read) return std::unexpected(Error{Code::IndexInvalid, fmt::format("index: {}", read.error().message)});
  if (read->schema != kIndexSchema) {
    return std::unexpected(Error{Code::IndexInvalid, fmt::format("index: schema {}", read->schema)});
  }
  return std::move(*read);
}

}  // namespace qv::app::overlays
