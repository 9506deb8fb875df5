// tests/batch_writer_test.cpp - the size limits: the exact raw and gzip boundaries, recursive halving into parts in
// row order, a final document spread over parts, and errors that drop every part.
#include "qv/ingest_core/batch_writer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qv/ingest_core/document_json.hpp"
#include "qv/ingest_core/gzip.hpp"
#include "support.hpp"

namespace qv::ingest_core {
namespace batch_writer_test {
namespace {

using testing::FixedIds;
using testing::id;
using testing::small_live;

// Drives the writer with documents built to land exactly on a size limit, just past it, or far
// beyond it, and checks the parts that come back. Expected sizes come from the same document_json
// and gzip_document functions, so the boundaries follow the real encoding instead of hard-coded
// lengths. FixedIds makes the ids of split parts predictable and counts how many were drawn. The
// helpers measure a document, pad one to a wanted size and list the seqs a part carries.
std::size_t json_size(const BatchDocument& doc) { return document_json(doc)->size(); }

// Two comments whose JSON text is exactly `bytes` long (the first comment is padded).
BatchDocument document_of_size(std::size_t bytes) {
  BatchDocument doc;
  doc.batch_id = id(1);
  doc.live.live_id = id(0xAA);
  doc.comments = {CommentEntry{1, "2024-05-01T20:00:01.000Z", "1", {}, {}, ""},
                  CommentEntry{2, "2024-05-01T20:00:02.000Z", "1", {}, {}, "x"}};
  // The size is measured while the first text is still empty, and each 'a' adds one byte with no
  // escaping, so the padding is the plain difference. `bytes` must be no smaller than the unpadded
  // JSON, or the unsigned subtraction wraps.
  doc.comments[0].text.assign(bytes - json_size(doc), 'a');
  return doc;
}

// Left unsorted, kind after kind, so that a document with comments alone shows the order in which
// its rows were written.
std::vector<std::uint64_t> seqs_of(const SealedPart& part) {
  std::vector<std::uint64_t> seqs;
  for (const auto& r : part.document.gifts) seqs.push_back(r.seq);
  for (const auto& r : part.document.comments) seqs.push_back(r.seq);
  for (const auto& r : part.document.interactions) seqs.push_back(r.seq);
  return seqs;
}

TEST(WriteBatchDocument, SmallDocumentIsOnePartWithItsOwnIdAndNoIdsDrawn) {
  FixedIds ids;
  const BatchDocument doc = small_live();
  const auto parts = write_batch_document(doc, ids);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 1U);
  const SealedPart& part = (*parts)[0];
  // A document that fits passes through unchanged and keeps its own batch id, which is why no id
  // is drawn.
  EXPECT_EQ(part.document, doc);
  EXPECT_EQ(part.raw_bytes, json_size(doc));
  EXPECT_EQ(part.gzip, *gzip_document(*document_json(doc)));
  EXPECT_EQ(ids.drawn(), 0U);
}

TEST(WriteBatchDocument, RawLimitIsFiftyMebibytesInclusive) {
  {
    FixedIds ids;
    const auto parts = write_batch_document(document_of_size(kMaxRawBytes), ids);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 1U);
    // 50 * 1024 * 1024 = 52,428,800, written out so that a changed constant fails here.
    EXPECT_EQ((*parts)[0].raw_bytes, 52'428'800U);
    EXPECT_LE((*parts)[0].gzip.size(), kMaxGzipBytes);
  }
  {
    FixedIds ids;
    // The extra byte forces one split. The seqs 1 and 2 give pivot 2, so comment 1 goes first and
    // comment 2 second, and the padded first part fits again without the second comment.
    const auto parts = write_batch_document(document_of_size(kMaxRawBytes + 1), ids);
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2U) << "one byte over the raw limit splits, although it compresses well";
    EXPECT_EQ(seqs_of((*parts)[0]), std::vector<std::uint64_t>{1});
    EXPECT_EQ(seqs_of((*parts)[1]), std::vector<std::uint64_t>{2});
    // The first two ids that FixedIds hands out, in part order; the document's own id(1) is not
    // reused after a split.
    EXPECT_EQ((*parts)[0].document.batch_id, id(0x100));
    EXPECT_EQ((*parts)[1].document.batch_id, id(0x101));
  }
}

TEST(WriteBatchDocument, GzipLimitIsInclusive) {
  const BatchDocument doc = small_live();
  // The limit is taken from the document's real compressed size, so the test needs no fixed number
  // that depends on the compressor.
  const std::size_t gz = gzip_document(*document_json(doc))->size();
  FixedIds ids;
  const auto at_limit = write_batch_document(doc, ids, {kMaxRawBytes, gz});
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->size(), 1U);
  // One byte less than the document needs, so it must be halved although its raw size is far below
  // the raw limit.
  const auto over = write_batch_document(doc, ids, {kMaxRawBytes, gz - 1});
  ASSERT_TRUE(over.has_value());
  EXPECT_GT(over->size(), 1U);
  for (const SealedPart& part : *over) EXPECT_LE(part.gzip.size(), gz - 1);
}

TEST(WriteBatchDocument, HalvesRecursivelyIntoPartsInRowOrder) {
  // 64 comments of random text: about four to a part under a limit of one eighth of the whole.
  // Value-initialised: GCC 12 at -O3 otherwise takes setting an empty optional<string> for a read
  // of the string it does not hold yet.
  BatchDocument doc{};
  doc.live.live_id = id(0xAA);
  doc.final = true;
  doc.live.ended_at = "2024-05-01T21:00:00.000Z";
  doc.live.end_reason = "live_ended";
  doc.viewers = {ViewerEntry{"1", "a", "a", {}}};
  // The comments below carry no session id, so no row refers to this session and each split hands
  // it to the second half.
  doc.game_sessions = {GameSessionEntry{id(0xB1), id(0xC1), "gta", "2024-05-01T20:00:00.000Z", {}}};
  // The seed is fixed and the standard defines the generator's output, so each run builds the same
  // text.
  std::mt19937 random(7);
  for (std::uint64_t seq = 1; seq <= 64; ++seq) {
    std::string text(400, ' ');
    // Gives characters from '!' (33) to 'z' (122). Random text compresses poorly, so the gzip size
    // grows roughly with the number of rows and a limit on it really forces repeated halving.
    for (char& c : text) c = static_cast<char>('!' + random() % 90);
    doc.comments.push_back(CommentEntry{seq, "2024-05-01T20:00:00.000Z", "1", {}, {}, text});
  }
  const std::size_t whole = gzip_document(*document_json(doc))->size();
  FixedIds ids;
  const auto parts = write_batch_document(doc, ids, {kMaxRawBytes, whole / 8});
  ASSERT_TRUE(parts.has_value()) << parts.error().message();
  // A limit of one eighth of the whole cannot reasonably be met by fewer than eight parts, as each
  // part also repeats the header.
  ASSERT_GE(parts->size(), 8U);
  std::vector<std::uint64_t> seen;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const SealedPart& part = (*parts)[i];
    SCOPED_TRACE(i);
    EXPECT_LE(part.gzip.size(), whole / 8);
    EXPECT_EQ(part.raw_bytes, json_size(part.document));
    for (std::uint64_t s : seqs_of(part)) seen.push_back(s);
    // Every split clears the flag and the end fields in its first half, so after any depth of
    // halving they survive in the last part alone.
    const bool last = i + 1 == parts->size();
    EXPECT_EQ(part.document.final, last);
    EXPECT_EQ(part.document.live.ended_at.has_value(), last);
    EXPECT_EQ(part.document.live.end_reason.has_value(), last);
    EXPECT_EQ(part.document.game_sessions.size(), last ? 1U : 0U) << "the unreferenced session rides last";
    // All the comments come from viewer 1, so each part has to carry that viewer for its rows to
    // resolve.
    EXPECT_EQ(part.document.viewers.size(), 1U);
  }
  std::vector<std::uint64_t> expected(64);
  for (std::uint64_t s = 0; s < 64; ++s) expected[s] = s + 1;
  // The seqs joined in part order must be 1 to 64, which shows at once that no row was lost,
  // repeated or moved out of order.
  EXPECT_EQ(seen, expected);
}

// The result holds either parts or an error, so a failure at any depth leaves no partial list for
// the caller to upload.
TEST(WriteBatchDocument, ErrorsDropEveryPart) {
  struct Case {
    const char* name;
    BatchDocument doc;
    BatchLimits limits;
    Code code;
  };
  BatchDocument single_row;
  // The text alone is 100 bytes against a raw limit of 50, and one row without minutes gives
  // split_batch nothing to divide.
  single_row.comments = {CommentEntry{1, "t", "1", {}, {}, std::string(100, 'a')}};
  // Even with no content the header keys take more than 10 bytes, so the limit is broken with
  // nothing left to split.
  BatchDocument no_rows;
  BatchDocument bad_text = small_live();
  // The byte 0xFF never occurs in UTF-8. This case keeps the default limits, so the error comes
  // from writing the JSON and not from the size.
  bad_text.interactions[1].type = "\xFF";
  const Case cases[] = {
      {"a single row over the limit", single_row, {50, kMaxGzipBytes}, Code::Unsplittable},
      {"no rows and no minutes over the limit", no_rows, {10, kMaxGzipBytes}, Code::Unsplittable},
      {"a text that is not UTF-8", bad_text, {}, Code::Json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedIds ids;
    const auto parts = write_batch_document(c.doc, ids, c.limits);
    ASSERT_FALSE(parts.has_value());
    EXPECT_EQ(parts.error().code, c.code);
  }
}

}  // namespace
}  // namespace batch_writer_test
}  // namespace qv::ingest_core
