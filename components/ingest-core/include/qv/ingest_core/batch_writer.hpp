// qv/ingest_core/batch_writer.hpp - a document to the gzip parts that fit the upload limits.
//
// A document whose JSON text is at most 50 MiB and whose gzip bytes are at most 5 MiB is one part.
// A larger one is halved (split.hpp) and each half written the same way, recursively, so the parts
// come out in row order: the first half's parts, then the second half's. A text over the raw limit
// is split without being compressed; each document or half is written once and compressed at
// most once.
//
//   auto parts = qv::ingest_core::write_batch_document(std::move(document), ids);
//   if (!parts) return std::unexpected(parts.error());   // nothing is kept: the seal is abandoned
//
// Lives on: any thread (stateless; `ids` is the caller's).
// Errors: qv::ingest_core::Error: Json, Gzip, or Unsplittable (a document or half over a limit
// with fewer than two rows and minutes). Any failure at any depth drops every part.
#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "qv/ingest_core/batch_document.hpp"
#include "qv/ingest_core/error.hpp"
#include "qv/ingest_core/id_source.hpp"

namespace qv::ingest_core {

inline constexpr std::size_t kMaxRawBytes = std::size_t{50} * 1024 * 1024;  // 52,428,800
inline constexpr std::size_t kMaxGzipBytes = std::size_t{5} * 1024 * 1024;  // 5,242,880

// The server's limits; tests lower them to reach a split with small documents.
struct BatchLimits {
  std::size_t max_raw_bytes = kMaxRawBytes;
  std::size_t max_gzip_bytes = kMaxGzipBytes;
};

// Consumes `document`; `ids` is used only when it has to be split.
[[nodiscard]] std::expected<std::vector<SealedPart>, Error> write_batch_document(BatchDocument document, IdSource& ids,
                                                                                 const BatchLimits& limits = {});

}  // namespace qv::ingest_core
