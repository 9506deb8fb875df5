// Tests of the wire reader's rules: keys, wire types, skipping, depth, varints, lengths, UTF-8, merging.
#include "qv/tiktok_decoder/wire_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "qv/testing/webcast_encoder.hpp"
#include "qv/text/encoding.hpp"
#include "qv/tiktok_decoder/messages.hpp"

namespace qv::tiktok_decoder {
namespace test_messages {

struct Leaf {
  std::int64_t value = 0;
};
constexpr auto wire_shape(std::type_identity<Leaf>) { return wire::message<Leaf>(wire::field(1, &Leaf::value)); }

struct Inner {
  std::int64_t a = 0;
  std::string_view s;
  std::vector<std::string_view> tags;
  std::optional<Leaf> leaf;
};
constexpr auto wire_shape(std::type_identity<Inner>) {
  return wire::message<Inner>(wire::field(1, &Inner::a), wire::field(2, &Inner::s), wire::field(3, &Inner::tags),
                              wire::field(4, &Inner::leaf));
}

struct Outer {
  std::int64_t n = 0;
  std::string_view text;
  std::optional<Inner> inner;
  std::vector<Inner> items;
  std::int32_t small = 0;
  bool flag = false;
  ByteView raw;
};
constexpr auto wire_shape(std::type_identity<Outer>) {
  return wire::message<Outer>(wire::field(1, &Outer::n), wire::field(2, &Outer::text), wire::field(3, &Outer::inner),
                              wire::field(4, &Outer::items), wire::field(5, &Outer::small),
                              wire::field(6, &Outer::flag), wire::field(7, &Outer::raw));
}

}  // namespace test_messages

namespace wire_reader_test {
namespace {

using test_messages::Outer;
using testing::webcast::ProtoWriter;

// `depth` groups of field 50 nested in one another.
std::string nested_groups(int depth) {
  ProtoWriter w;
  for (int i = 0; i < depth; ++i) w.key(50, 3);
  for (int i = 0; i < depth; ++i) w.key(50, 4);
  return w.str();
}

std::expected<Outer, Error> read_outer(const std::string& bytes) { return wire::read<Outer>(text::as_bytes(bytes)); }

struct Case {
  const char* name;
  std::string bytes;
  std::function<void(const Outer&)> check;  // empty: the read must fail
};

TEST(WireReader, RuleTable) {
  const std::string bad_utf8 = "a\xC3(";
  const Case cases[] = {
      // Keys.
      {"field number 0", ProtoWriter().raw_varint(0).raw_varint(1).str(), {}},
      {"wire type 6", ProtoWriter().key(9, 6).str(), {}},
      {"wire type 7", ProtoWriter().key(9, 7).str(), {}},
      {"key above 32 bits", ProtoWriter().raw_varint((std::uint64_t{1} << 35) | 0).raw_varint(1).str(), {}},
      {"largest field number is skipped", ProtoWriter().varint((1U << 29) - 1, 7).varint(1, 3).str(),
       [](const Outer& o) { EXPECT_EQ(o.n, 3); }},
      // Listed fields with another wire type.
      {"int64 field as bytes", ProtoWriter().bytes(1, "x").str(), {}},
      {"string field as varint", ProtoWriter().varint(2, 1).str(), {}},
      {"message field as fixed32", ProtoWriter().fixed32(3, 1).str(), {}},
      {"bool field as fixed64", ProtoWriter().fixed64(6, 1).str(), {}},
      // Unlisted fields of every wire type are skipped.
      {"unlisted fields skipped",
       ProtoWriter()
           .varint(20, 1)
           .fixed64(21, 2)
           .bytes(22, bad_utf8)
           .fixed32(23, 3)
           .key(24, 3)
           .varint(1, 99)
           .bytes(2, "in group")
           .key(25, 3)
           .key(25, 4)
           .key(24, 4)
           .varint(1, 5)
           .str(),
       [](const Outer& o) { EXPECT_EQ(o.n, 5); }},
      {"end group without a group", ProtoWriter().key(24, 4).str(), {}},
      {"end group of another field", ProtoWriter().key(24, 3).key(25, 4).str(), {}},
      {"group never closed", ProtoWriter().key(24, 3).varint(1, 1).str(), {}},
      // Depth of unlisted groups.
      {"100 nested groups in the outermost message", nested_groups(100), [](const Outer&) {}},
      {"101 nested groups in the outermost message", nested_groups(101), {}},
      {"99 nested groups inside a nested message", ProtoWriter().bytes(3, nested_groups(99)).str(),
       [](const Outer& o) { EXPECT_TRUE(o.inner.has_value()); }},
      {"100 nested groups inside a nested message", ProtoWriter().bytes(3, nested_groups(100)).str(), {}},
      {"98 nested groups two messages down",
       ProtoWriter().bytes(3, ProtoWriter().bytes(4, nested_groups(98)).str()).str(),
       [](const Outer& o) { EXPECT_TRUE(o.inner->leaf.has_value()); }},
      {"99 nested groups two messages down",
       ProtoWriter().bytes(3, ProtoWriter().bytes(4, nested_groups(99)).str()).str(), {}},
      // Varints.
      {"ten-byte varint ending in 1", ProtoWriter().key(1, 0).raw("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01").str(),
       [](const Outer& o) { EXPECT_EQ(o.n, -1); }},
      {"ten-byte varint ending in 2", ProtoWriter().key(1, 0).raw("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02").str(),
       {}},
      {"eleven-byte varint",
       ProtoWriter().key(1, 0).raw("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x00").str(), {}},
      {"truncated varint", ProtoWriter().key(1, 0).raw("\x80").str(), {}},
      {"truncated fixed64", ProtoWriter().key(20, 1).raw("1234").str(), {}},
      // Lengths.
      {"length beyond the input", ProtoWriter().key(2, 2).raw_varint(10).raw("abc").str(), {}},
      {"nested field past the nested message's own length",
       ProtoWriter().key(3, 2).raw_varint(3).raw(ProtoWriter().key(2, 2).raw_varint(5).str()).raw("a").varint(1, 1).str(),
       {}},
      // UTF-8 applies to listed texts only.
      {"listed text not UTF-8", ProtoWriter().bytes(2, bad_utf8).str(), {}},
      {"surrogate in a listed text", ProtoWriter().bytes(2, "\xED\xA0\x80").str(), {}},
      {"listed text inside a nested message not UTF-8",
       ProtoWriter().bytes(3, ProtoWriter().bytes(3, bad_utf8).str()).str(), {}},
      {"bytes field need not be UTF-8", ProtoWriter().bytes(7, bad_utf8).str(),
       [](const Outer& o) { EXPECT_EQ(o.raw.size(), 3U); }},
      // Last value, merging, appending, defaults.
      {"scalar twice keeps the last", ProtoWriter().varint(1, 1).bytes(2, "a").varint(1, 2).bytes(2, "b").str(),
       [](const Outer& o) {
         EXPECT_EQ(o.n, 2);
         EXPECT_EQ(o.text, "b");
       }},
      {"message twice is merged",
       ProtoWriter()
           .bytes(3, ProtoWriter().varint(1, 1).bytes(3, "x").str())
           .bytes(3, ProtoWriter().bytes(2, "s").bytes(3, "y").bytes(4, ProtoWriter().varint(1, 9).str()).str())
           .str(),
       [](const Outer& o) {
         ASSERT_TRUE(o.inner.has_value());
         EXPECT_EQ(o.inner->a, 1);
         EXPECT_EQ(o.inner->s, "s");
         EXPECT_EQ(o.inner->tags, (std::vector<std::string_view>{"x", "y"}));
         EXPECT_EQ(o.inner->leaf->value, 9);
       }},
      {"repeated messages append in order",
       ProtoWriter().bytes(4, ProtoWriter().varint(1, 1).str()).varint(1, 7).bytes(4, ProtoWriter().varint(1, 2).str()).str(),
       [](const Outer& o) {
         ASSERT_EQ(o.items.size(), 2U);
         EXPECT_EQ(o.items[0].a, 1);
         EXPECT_EQ(o.items[1].a, 2);
       }},
      {"int32 takes the low 32 bits", ProtoWriter().varint(5, (std::uint64_t{1} << 32) | 5).str(),
       [](const Outer& o) { EXPECT_EQ(o.small, 5); }},
      {"negative int32", ProtoWriter().int32(5, -3).str(), [](const Outer& o) { EXPECT_EQ(o.small, -3); }},
      {"bool is any non-zero varint", ProtoWriter().varint(6, 2).str(), [](const Outer& o) { EXPECT_TRUE(o.flag); }},
      {"absent fields keep their defaults", "",
       [](const Outer& o) {
         EXPECT_EQ(o.n, 0);
         EXPECT_TRUE(o.text.empty());
         EXPECT_FALSE(o.inner.has_value());
         EXPECT_TRUE(o.items.empty());
         EXPECT_FALSE(o.flag);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_outer(c.bytes);
    if (!c.check) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().code, Code::InvalidProtobuf);
      EXPECT_TRUE(read.error().message().starts_with("protobuf inválido: ")) << read.error().message();
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().message();
    c.check(*read);
  }
}

TEST(WireReader, UserReadsTheSameInAnyFieldOrderWithUnlistedFieldsBetween) {
  const std::string thumb = ProtoWriter().bytes(1, "https://a.example/t.jpg").str();
  const std::string badge1 = ProtoWriter().int32(3, 8).bytes(12, ProtoWriter().bytes(5, "3").str()).str();
  const std::string badge2 = ProtoWriter().int32(3, 6).str();
  const std::string in_order = ProtoWriter()
                                   .int64(1, 77)
                                   .bytes(3, "Nick")
                                   .bytes(9, thumb)
                                   .bytes(22, ProtoWriter().int64(3, 1).str())
                                   .bytes(38, "handle")
                                   .bytes(64, badge1)
                                   .bytes(64, badge2)
                                   .str();
  const std::string shuffled = ProtoWriter()
                                   .bytes(64, badge1)
                                   .fixed32(70, 1)
                                   .bytes(38, "handle")
                                   .key(80, 3)
                                   .varint(1, 5)
                                   .key(80, 4)
                                   .bytes(22, ProtoWriter().int64(3, 1).str())
                                   .bytes(3, "Nick")
                                   .bytes(64, badge2)
                                   .bytes(9, thumb)
                                   .varint(99, 123)
                                   .int64(1, 77)
                                   .bytes(22, ProtoWriter().varint(1, 40).str())  // merges into follow_info
                                   .str();
  for (const std::string* bytes : {&in_order, &shuffled}) {
    auto user = wire::read<User>(text::as_bytes(*bytes));
    ASSERT_TRUE(user.has_value()) << user.error().message();
    EXPECT_EQ(user->id, 77);
    EXPECT_EQ(user->nick_name, "Nick");
    EXPECT_EQ(user->username, "handle");
    ASSERT_TRUE(user->avatar_thumb.has_value());
    EXPECT_EQ(user->avatar_thumb->m_urls, (std::vector<std::string_view>{"https://a.example/t.jpg"}));
    ASSERT_TRUE(user->follow_info.has_value());
    EXPECT_EQ(user->follow_info->follow_status, 1);
    ASSERT_EQ(user->badge_list.size(), 2U);
    EXPECT_EQ(user->badge_list[0].badge_scene, 8);
    EXPECT_EQ(user->badge_list[0].log_extra->level, "3");
    EXPECT_EQ(user->badge_list[1].badge_scene, 6);
  }
}

TEST(WireReader, RepeatedFieldsKeepEveryItemInOrderAroundTheInPlaceRoom) {
  // A picture's URLs and a user's badges are held in place up to four, then move to the heap.
  for (const int count : {0, 1, 4, 5, 9}) {
    SCOPED_TRACE(count);
    ProtoWriter thumb;
    ProtoWriter user;
    user.int64(1, 77);
    std::vector<std::string> urls;
    for (int i = 0; i < count; ++i) urls.push_back("https://a.example/" + std::to_string(i) + ".jpg");
    for (int i = 0; i < count; ++i) {
      thumb.bytes(1, urls[static_cast<std::size_t>(i)]);
      user.bytes(64, ProtoWriter().int32(3, i + 1).str());
    }
    user.bytes(9, thumb.str());
    const std::string bytes = user.str();
    auto read = wire::read<User>(text::as_bytes(bytes));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->avatar_thumb->m_urls, std::vector<std::string_view>(urls.begin(), urls.end()));
    std::vector<std::int32_t> scenes;
    for (const BadgeStruct& badge : read->badge_list) scenes.push_back(badge.badge_scene);
    std::vector<std::int32_t> expected(static_cast<std::size_t>(count));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(scenes, expected);
    const User copy = *read;  // a copy sees the same items, in place or not
    EXPECT_EQ(copy.avatar_thumb->m_urls, read->avatar_thumb->m_urls);
    EXPECT_EQ(copy.badge_list.size(), read->badge_list.size());
  }
}

}  // namespace
}  // namespace wire_reader_test
}  // namespace qv::tiktok_decoder
