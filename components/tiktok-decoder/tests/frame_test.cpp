// Tests of frame decoding: payload types, gzip (including the size cap), batches and message headers.
#include "qv/tiktok_decoder/frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <zlib.h>

#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"
#include "qv/tiktok_decoder/gzip.hpp"

namespace qv::tiktok_decoder {
namespace frame_test {
namespace {

namespace webcast = qv::testing::webcast;
using webcast::BatchMessage;
using webcast::ProtoWriter;

struct Decoded {
  std::string method;
  std::uint64_t id;
  std::uint64_t room_id;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

std::expected<std::vector<Decoded>, Error> decode(const std::string& frame) {
  std::vector<std::uint8_t> buffer;
  auto messages = decode_frame(text::as_bytes(frame), buffer);
  if (!messages) return std::unexpected(messages.error());
  std::vector<Decoded> out;
  for (const DecodedMessage& m : *messages) out.push_back({std::string(m.method), m.id, m.room_id});
  return out;
}

std::string header(std::int64_t id, std::int64_t room) { return webcast::common({.message_id = id, .room_id = room}); }

std::string typed(std::int64_t id, std::int64_t room) { return ProtoWriter().bytes(1, header(id, room)).varint(2, 5).str(); }

TEST(DecodeFrame, MessagesTable) {
  const std::vector<BatchMessage> three = {
      {"WebcastChatMessage", typed(1, 10)}, {"WebcastLikeMessage", typed(2, 10)}, {"WebcastGiftMessage", typed(3, 11)}};
  const std::vector<Decoded> three_decoded = {
      {"WebcastChatMessage", 1, 10}, {"WebcastLikeMessage", 2, 10}, {"WebcastGiftMessage", 3, 11}};
  struct Case {
    const char* name;
    std::string frame;
    std::vector<Decoded> messages;
  };
  const Case cases[] = {
      {"gzip payload", webcast::msg_frame(three), three_decoded},
      {"plain payload", webcast::msg_frame(three, false), three_decoded},
      {"gzip is told by its magic, not by payload_encoding",
       webcast::push_frame(webcast::gzip(webcast::batch(three)), "msg", "none"), three_decoded},
      {"another payload type", webcast::push_frame(webcast::batch(three), "ack"), {}},
      {"payload type compared exactly", webcast::push_frame(webcast::batch(three), "MSG"), {}},
      {"first batch discarded", webcast::push_frame(webcast::batch(three, true)), {}},
      {"history, empty method and unreadable header dropped",
       webcast::msg_frame({{"WebcastChatMessage", typed(1, 10), true},
                           {"", typed(2, 10)},
                           {"WebcastChatMessage", "\x0A\x05"},
                           {"WebcastLikeMessage", typed(4, 10)}}),
       {{"WebcastLikeMessage", 4, 10}}},
      {"no common part reads as id and room 0", webcast::msg_frame({{"WebcastChatMessage", ProtoWriter().varint(2, 1).str()}}),
       {{"WebcastChatMessage", 0, 0}}},
      {"negative id and room read as 0", webcast::msg_frame({{"WebcastChatMessage", typed(-4, -9)}}),
       {{"WebcastChatMessage", 0, 0}}},
      {"unknown method passes through", webcast::msg_frame({{"WebcastPollMessage", typed(8, 1)}}),
       {{"WebcastPollMessage", 8, 1}}},
      {"empty batch", webcast::msg_frame({}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode(c.frame);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, c.messages);
  }
}

TEST(DecodeFrame, FailuresTable) {
  const std::string batch = webcast::batch({{"WebcastChatMessage", typed(1, 10)}});
  const std::string gz = webcast::gzip(batch);
  struct Case {
    const char* name;
    std::string frame;
    Code code;
    std::string_view prefix;
  };
  const Case cases[] = {
      {"frame not protobuf", "\x0A\x7F", Code::InvalidProtobuf, "protobuf inválido: "},
      {"batch not protobuf", webcast::push_frame("\x0A\x7F\x01"), Code::InvalidProtobuf, "protobuf inválido: "},
      {"corrupt gzip", webcast::push_frame("\x1F\x8B\x08\x00garbage"), Code::InvalidGzip, "gzip inválido: "},
      {"truncated gzip", webcast::push_frame(gz.substr(0, gz.size() - 6)), Code::InvalidGzip, "gzip inválido: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode(c.frame);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().code, c.code);
    EXPECT_TRUE(decoded.error().message().starts_with(c.prefix)) << decoded.error().message();
  }
}

// A frame decoded ahead keeps its messages readable after the scratch buffer has been reused
// (and clobbered) for the next frame, whether its payload was gzip or plain; a failure is kept.
TEST(DecodedFrame, KeepsItsMessagesAfterTheScratchBufferIsReused) {
  const std::vector<BatchMessage> batch = {{"WebcastChatMessage", typed(1, 10)}, {"WebcastLikeMessage", typed(2, 10)}};
  const auto bytes = [](const std::string& frame) { return std::vector<std::uint8_t>(frame.begin(), frame.end()); };
  std::vector<std::uint8_t> scratch;
  const DecodedFrame gzip(bytes(webcast::msg_frame(batch)), scratch);
  const DecodedFrame plain(bytes(webcast::msg_frame(batch, false)), scratch);
  const DecodedFrame broken(bytes(webcast::push_frame("\x1F\x8B\x08\x00garbage")), scratch);
  const DecodedFrame other(bytes(webcast::msg_frame({{"WebcastGiftMessage", typed(3, 11)}})), scratch);
  std::fill(scratch.begin(), scratch.end(), std::uint8_t{0xEE});

  for (const DecodedFrame* frame : {&gzip, &plain}) {
    ASSERT_TRUE(frame->messages().has_value());
    const std::vector<DecodedMessage>& messages = *frame->messages();
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages[0].method, "WebcastChatMessage");
    EXPECT_EQ(messages[1].method, "WebcastLikeMessage");
    const std::string second = typed(2, 10);
    EXPECT_EQ(std::string(messages[1].payload.begin(), messages[1].payload.end()), second);
  }
  ASSERT_FALSE(broken.messages().has_value());
  EXPECT_EQ(broken.messages().error().code, Code::InvalidGzip);
  ASSERT_TRUE(other.messages().has_value());
  EXPECT_EQ(other.messages()->at(0).method, "WebcastGiftMessage");
}

TEST(Gzip, InflationStopsAtTheCap) {
  // 17 MiB of zeros compress to a few KiB: a page could send that in one frame.
  const std::string bomb = webcast::gzip(std::string(17 * 1024 * 1024, '\0'));
  ASSERT_LT(bomb.size(), 64U * 1024);
  std::vector<std::uint8_t> out;
  auto inflated = inflate_gzip(text::as_bytes(bomb), out);
  ASSERT_FALSE(inflated.has_value());
  EXPECT_EQ(inflated.error().message(), "gzip inválido: más de 16777216 bytes descomprimidos");
  EXPECT_LE(out.capacity(), kMaxInflatedBytes + 1);

  auto frame = decode(webcast::push_frame(bomb));
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error().code, Code::InvalidGzip);
}

TEST(Gzip, SizesAroundTheCap) {
  const std::pair<std::size_t, bool> cases[] = {
      {0, true}, {1, true}, {kInitialInflateBytes, true}, {kInitialInflateBytes + 1, true}, {1000, true},
      {1024, true}, {1025, false},
  };
  for (const auto& [size, fits] : cases) {
    SCOPED_TRACE(size);
    std::string data(size, 'q');
    for (std::size_t i = 0; i < size; i += 7) data[i] = static_cast<char>('a' + i % 26);
    std::vector<std::uint8_t> out;
    // A small cap stands in for 16 MiB, except for the sizes around the first buffer.
    const std::size_t cap = size > 1025 ? kMaxInflatedBytes : 1024;
    auto inflated = inflate_gzip(text::as_bytes(webcast::gzip(data)), out, cap);
    ASSERT_EQ(inflated.has_value(), fits);
    if (fits) {
      EXPECT_EQ(std::string(inflated->begin(), inflated->end()), data);
    }
  }
  std::vector<std::uint8_t> out;
  const std::string exactly(kMaxInflatedBytes, 'z');
  auto inflated = inflate_gzip(text::as_bytes(webcast::gzip(exactly)), out);
  ASSERT_TRUE(inflated.has_value());
  EXPECT_EQ(inflated->size(), kMaxInflatedBytes);
  // The buffer keeps its size: a smaller payload next reuses it.
  auto small = inflate_gzip(text::as_bytes(webcast::gzip("abc")), out);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(std::string(small->begin(), small->end()), "abc");
  EXPECT_GE(out.size(), kMaxInflatedBytes);
}

// A member that fits the first buffer is inflated in one go; these members must come out exactly
// as zlib's stream gives them, errors and their texts included.
TEST(Gzip, OneGoAndStreamAgree) {
  const std::string data = "hola desde el directo, hola desde el directo";
  const std::string gz = webcast::gzip(data);
  // The same member with a header CRC (flag 0x02) after its 10-byte header.
  const auto with_header_crc = [&](bool right) {
    std::string header = gz.substr(0, 10);
    header[3] = static_cast<char>(header[3] | 0x02);
    const auto crc = static_cast<std::uint16_t>(crc32(0, reinterpret_cast<const Bytef*>(header.data()), 10) ^ (right ? 0 : 1));
    return header + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8) + gz.substr(10);
  };
  std::string bad_data_crc = gz;
  bad_data_crc[gz.size() - 8] = static_cast<char>(bad_data_crc[gz.size() - 8] ^ 1);
  std::string bad_length = gz;
  bad_length[gz.size() - 4] = static_cast<char>(bad_length[gz.size() - 4] ^ 1);
  struct Case {
    const char* name;
    std::string member;
    std::string result;  // the inflated text, or the error message
  };
  const Case cases[] = {
      {"bytes after the member are ignored", gz + "trailing bytes", data},
      {"a right header CRC", with_header_crc(true), data},
      {"a wrong header CRC", with_header_crc(false), "gzip inválido: header crc mismatch"},
      {"a wrong data CRC", bad_data_crc, "gzip inválido: incorrect data check"},
      {"a wrong length", bad_length, "gzip inválido: incorrect length check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    auto inflated = inflate_gzip(text::as_bytes(c.member), out);
    EXPECT_EQ(inflated ? std::string(inflated->begin(), inflated->end()) : inflated.error().message(), c.result);
  }
}

TEST(Gzip, MagicNeedsTwoBytes) {
  EXPECT_FALSE(is_gzip(text::as_bytes("\x1F")));
  EXPECT_FALSE(is_gzip(text::as_bytes("\x8B\x1F")));
  EXPECT_TRUE(is_gzip(text::as_bytes("\x1F\x8B")));
}

}  // namespace
}  // namespace frame_test
}  // namespace qv::tiktok_decoder
