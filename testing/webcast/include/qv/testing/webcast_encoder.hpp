// qv/testing/webcast_encoder.hpp - writes webcast push frames and messages for tests and benchmarks.
//
// `ProtoWriter` appends wire-format fields one by one, including malformed ones (raw keys, groups,
// truncated lengths), so tests can build exactly the bytes a rule is about. The typed builders
// write the messages the agent reads, with every field left at its default omitted:
//
//   std::string chat = webcast::chat_message({.base = {.message_id = 42, .room_id = 7},
//                                             .user = webcast::UserFields{.id = 5, .username = "ana"},
//                                             .content = "hola"});
//   std::string frame = webcast::msg_frame({{"WebcastChatMessage", chat}});  // gzip payload
//
// Bytes are held in std::string.
//
// Lives on: any thread (plain values and stateless functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::testing::webcast {

class ProtoWriter {
 public:
  ProtoWriter& key(std::uint32_t field, std::uint8_t wire_type);
  ProtoWriter& varint(std::uint32_t field, std::uint64_t value);
  ProtoWriter& int64(std::uint32_t field, std::int64_t value) { return varint(field, static_cast<std::uint64_t>(value)); }
  // As an int32 field is written: negative values sign-extended to ten bytes.
  ProtoWriter& int32(std::uint32_t field, std::int32_t value) { return int64(field, value); }
  ProtoWriter& bytes(std::uint32_t field, std::string_view value);
  ProtoWriter& fixed32(std::uint32_t field, std::uint32_t value);
  ProtoWriter& fixed64(std::uint32_t field, std::uint64_t value);
  // Appends bytes as they are.
  ProtoWriter& raw(std::string_view value);
  ProtoWriter& raw_varint(std::uint64_t value);

  [[nodiscard]] const std::string& str() const noexcept { return out_; }

 private:
  std::string out_;
};

struct CommonFields {
  std::int64_t message_id = 0;
  std::int64_t room_id = 0;
  std::string_view display_key;  // written as display_text.key when not empty
};

struct BadgeFields {
  std::int32_t scene = 0;
  std::optional<std::string> level;  // log_extra.level; no log_extra when absent
};

struct UserFields {
  std::int64_t id = 0;
  std::string nickname;
  std::string username;
  std::vector<std::string> thumb;
  std::vector<std::string> medium;
  std::vector<std::string> large;
  std::optional<std::int64_t> follow_status;
  std::optional<std::int32_t> fans_club_level;  // fans_club.data.level
  std::optional<std::int64_t> fans_level;       // fans_club_info.fans_level
  bool is_admin = false;
  bool is_subscribed = false;
  bool is_subscribed_to_anchor = false;
  std::vector<BadgeFields> badges;
};

struct GiftFields {
  std::int64_t id = 0;
  std::int32_t type = 0;
  std::int32_t diamond_count = 0;
  std::string name;
  std::vector<std::string> image;
  std::vector<std::string> icon;
};

struct GiftMessageFields {
  CommonFields base;
  std::int64_t gift_id = 0;
  std::int32_t repeat_count = 0;
  std::optional<UserFields> user;
  std::int32_t repeat_end = 0;
  std::int64_t group_id = 0;
  std::optional<GiftFields> gift;
};

struct ChatFields {
  CommonFields base;
  std::optional<UserFields> user;
  std::string content;
};

struct LikeFields {
  CommonFields base;
  std::int32_t count = 0;
  std::int64_t total = 0;
  std::optional<UserFields> user;
};

// Member (join), social (follow, share) and subscription messages: a user and one number.
struct UserActionFields {
  CommonFields base;
  std::optional<UserFields> user;
  std::int64_t value = 0;  // member action, social action or sub_month
};

struct ViewersFields {
  CommonFields base;
  std::int64_t total = 0;
  std::int64_t total_user = 0;
};

struct ControlFields {
  CommonFields base;
  std::int32_t action = 0;
};

[[nodiscard]] std::string common(const CommonFields& fields);
[[nodiscard]] std::string user(const UserFields& fields);
[[nodiscard]] std::string gift_message(const GiftMessageFields& fields);
[[nodiscard]] std::string chat_message(const ChatFields& fields);
[[nodiscard]] std::string like_message(const LikeFields& fields);
[[nodiscard]] std::string member_message(const UserActionFields& fields);
[[nodiscard]] std::string social_message(const UserActionFields& fields);
[[nodiscard]] std::string sub_notify_message(const UserActionFields& fields);
[[nodiscard]] std::string viewers_message(const ViewersFields& fields);
[[nodiscard]] std::string control_message(const ControlFields& fields);

// One message of a batch.
struct BatchMessage {
  std::string method;
  std::string payload;
  bool is_history = false;
};

[[nodiscard]] std::string batch(const std::vector<BatchMessage>& messages, bool is_first = false);
[[nodiscard]] std::string push_frame(std::string_view payload, std::string_view payload_type = "msg",
                                     std::string_view payload_encoding = "gzip");
// A gzip member (zlib, default level).
[[nodiscard]] std::string gzip(std::string_view data);
// A "msg" frame holding a batch of `messages`, its payload gzip-compressed when `compress`.
[[nodiscard]] std::string msg_frame(const std::vector<BatchMessage>& messages, bool compress = true);

}  // namespace qv::testing::webcast
