// tests/gzip_test.cpp - the gzip member: its fixed header, and the small live read back by the system's gzip
// and python3's json module, which must see exactly our text in our key order.
#include "qv/ingest_core/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "qv/ingest_core/document_json.hpp"
#include "support.hpp"

namespace qv::ingest_core {
namespace {

std::string inflate_in_process(const std::vector<std::uint8_t>& gz) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
  std::string out;
  std::vector<char> chunk(1 << 16);
  stream.next_in = const_cast<Bytef*>(gz.data());
  stream.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&stream);
  return out;
}

TEST(GzipDocument, FixedHeaderAndTrailerWithCrcAndLength) {
  const std::string text = R"({"a":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})";
  const auto gz = gzip_document(text);
  ASSERT_TRUE(gz.has_value());
  ASSERT_GT(gz->size(), 18U);
  EXPECT_EQ(std::vector<std::uint8_t>(gz->begin(), gz->begin() + 10),
            std::vector<std::uint8_t>(kGzipHeader.begin(), kGzipHeader.end()));
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  const std::size_t t = gz->size() - 8;
  const auto le32 = [&](std::size_t at) {
    return std::uint32_t{(*gz)[at]} | std::uint32_t{(*gz)[at + 1]} << 8 | std::uint32_t{(*gz)[at + 2]} << 16 |
           std::uint32_t{(*gz)[at + 3]} << 24;
  };
  EXPECT_EQ(le32(t), crc);
  EXPECT_EQ(le32(t + 4), text.size());
  EXPECT_EQ(inflate_in_process(*gz), text);
  EXPECT_EQ(*gz, *gzip_document(text)) << "equal texts give equal bytes";
}

TEST(GzipDocument, EmptyAndLargeTextsRoundTrip) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{3} << 20}) {
    std::string text(size, ' ');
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
  ASSERT_EQ(reading.gzip_status, 0);
  EXPECT_EQ(reading.inflated, *json);
  ASSERT_EQ(reading.python_status, 0);
  EXPECT_EQ(reading.redumped, *json) << "python3 read other keys, another order or other values";
}

}  // namespace
}  // namespace qv::ingest_core
