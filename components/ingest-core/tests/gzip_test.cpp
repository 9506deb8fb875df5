// tests/gzip_test.cpp - the gzip member: its fixed header, and the small live read back by the system's gzip
// and python3's json module, which must see exactly our text in our key order.
#include "qv/ingest_core/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "qv/ingest_core/document_json.hpp"
#include "qv/testing/gunzip.hpp"
#include "support.hpp"

namespace qv::ingest_core {
namespace gzip_test {
namespace {

// Compresses texts and checks the result in two ways: by inflating it inside the process, and by
// handing it to outside programs that share no code with the writer. One test also reads the
// header and trailer bytes directly, which a tolerant decoder might not check as strictly. The
// helper records a failure and returns an empty string when the data cannot be inflated, so the
// calling test goes on to its own comparison.
std::string inflate_in_process(const std::vector<std::uint8_t>& gz) {
  auto text = qv::testing::gunzip(std::string_view(reinterpret_cast<const char*>(gz.data()), gz.size()));
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

TEST(GzipDocument, FixedHeaderAndTrailerWithCrcAndLength) {
  const std::string text = R"({"a":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})";
  const auto gz = gzip_document(text);
  ASSERT_TRUE(gz.has_value());
  // A gzip member has a 10-byte header and an 8-byte trailer, so anything above 18 holds
  // compressed data. It also keeps the offset of the trailer below from wrapping.
  ASSERT_GT(gz->size(), 18U);
  EXPECT_EQ(std::vector<std::uint8_t>(gz->begin(), gz->begin() + 10),
            std::vector<std::uint8_t>(kGzipHeader.begin(), kGzipHeader.end()));
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  // The trailer is the CRC-32 of the uncompressed text followed by its length modulo 2^32, both
  // little-endian.
  const std::size_t t = gz->size() - 8;
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t{(*gz)[at]} | std::uint32_t{(*gz)[at + 1]} << 8 | std::uint32_t{(*gz)[at + 2]} << 16 |
           std::uint32_t{(*gz)[at + 3]} << 24;
  };
  EXPECT_EQ(le32(t), crc);
  EXPECT_EQ(le32(t + 4), text.size());
  EXPECT_EQ(inflate_in_process(*gz), text);
  // Holds because the header is constant, with no time stamp that changes between runs.
  EXPECT_EQ(*gz, *gzip_document(text)) << "equal texts give equal bytes";
}

TEST(GzipDocument, EmptyAndLargeTextsRoundTrip) {
  // The empty text still has to give a complete member, and 3 MiB (3,145,728 bytes) goes well past
  // a single small buffer.
  for (const std::size_t size : {std::size_t{0}, std::size_t{3} << 20}) {
    std::string text(size, ' ');
    // 7919 leaves 15 when divided by 26, so the text runs a, p, e and on through all 26 letters
    // before it repeats.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7919 % 26));
    const auto gz = gzip_document(text);
    ASSERT_TRUE(gz.has_value());
    EXPECT_EQ(inflate_in_process(*gz), text);
  }
}

TEST(GzipDocument, SmallLiveReadsBackWithSystemGzipAndPythonJson) {
  const auto json = document_json(testing::small_live());
  ASSERT_TRUE(json.has_value());
  const auto gz = gzip_document(*json);
  ASSERT_TRUE(gz.has_value());
  const testing::ExternalReading reading = testing::read_externally(*gz);
  // Each exit status is asserted first, so a program that failed to run is not reported as a
  // difference in the text.
  ASSERT_EQ(reading.gzip_status, 0);
  EXPECT_EQ(reading.inflated, *json);
  ASSERT_EQ(reading.python_status, 0);
  // Python keeps the order of keys it reads, so equal text after a load and a dump proves order
  // and values together.
  EXPECT_EQ(reading.redumped, *json) << "python3 read other keys, another order or other values";
}

}  // namespace
}  // namespace gzip_test
}  // namespace qv::ingest_core
