// qv/ingest_core/batch_writer.cpp - write, measure, compress, and halve what does not fit.
#include "qv/ingest_core/batch_writer.hpp"

#include <string>
#include <utility>

#include "qv/ingest_core/document_json.hpp"
#include "qv/ingest_core/gzip.hpp"
#include "qv/ingest_core/split.hpp"

namespace qv::ingest_core {
namespace {

// Turns one document into its parts by recursion over a single result vector that every level
// appends to. A text within the raw limit is compressed, and only a result within the gzip limit
// becomes a part; both limits are inclusive. Otherwise the document is halved and each half runs
// through the same steps. The first error passes up unchanged through every level, and
// write_batch_document then returns it in place of the vector.
std::expected<void, Error> write_into(BatchDocument document, IdSource& ids, const BatchLimits& limits,
                                      std::vector<SealedPart>& parts) {
  auto json = document_json(document);
  if (!json) return std::unexpected(std::move(json.error()));
  if (json->size() <= limits.max_raw_bytes) {
    auto gzip = gzip_document(*json);
    if (!gzip) return std::unexpected(std::move(gzip.error()));
    if (gzip->size() <= limits.max_gzip_bytes) {
      const std::size_t raw_bytes = json->size();
      parts.push_back(SealedPart{std::move(document), std::move(*gzip), raw_bytes});
      return {};
    }
  }
  // clear() alone would keep the buffer's capacity, so the shrink request has to follow it.
  json->clear();
  json->shrink_to_fit();  // the halves are written next; do not hold this text meanwhile
  auto halves = split_batch(std::move(document), ids);
  if (!halves) return std::unexpected(std::move(halves.error()));
  // When the first half fails, the second is never written.
  if (auto first = write_into(std::move(halves->first), ids, limits, parts); !first) return first;
  return write_into(std::move(halves->second), ids, limits, parts);
}

}  // namespace

std::expected<std::vector<SealedPart>, Error> write_batch_document(BatchDocument document, IdSource& ids,
                                                                   const BatchLimits& limits) {
  std::vector<SealedPart> parts;
  if (auto written = write_into(std::move(document), ids, limits, parts); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return parts;
}

}  // namespace qv::ingest_core
