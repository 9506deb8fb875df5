// qv/tiktok_decoder/messages.hpp - the webcast messages the agent reads, as wire field maps.
//
// The live page's WebSocket carries `PushFrame`s; a frame's payload (often gzip) is a `FetchResult`
// batch of `BaseMessage`s, each naming its type in `method` and carrying the typed message as
// bytes. Every typed message starts with `CommonMessageData` in field 1, which `MessageHeader`
// reads alone so that a message's id and room are known before its type is looked at. Fields not
// listed here are skipped. The names are ours; the format is the live service's.
//
// Texts and bytes are views into the bytes that were read (see wire_reader.hpp).
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/tiktok_decoder/small_list.hpp"
#include "qv/tiktok_decoder/wire_reader.hpp"

namespace qv::tiktok_decoder {

// One WebSocket binary frame.
struct PushFrame {
  // A frame without this field leaves 0, so an absent id and an explicit 0 cannot be told apart;
  // the same holds for every plain number below.
  std::int64_t seq_id = 0;
  std::int64_t log_id = 0;
  std::string_view payload_encoding;  // not consulted: gzip is recognised by its magic bytes
  std::string_view payload_type;      // only "msg" frames carry messages
  // Raw bytes, so the reader makes no UTF-8 check here. When the payload is gzip, the views of the
  // batch inside point into the unpacked buffer, which must then outlive them.
  ByteView payload;
};
// The reader finds this overload through the namespace of the type_identity argument, so it must
// stay in the struct's namespace, and merge needs it as a constant expression. Each member's type
// also fixes the wire type that is accepted: changing payload to a number would make every frame
// that carries field 8 fail.
constexpr auto wire_shape(std::type_identity<PushFrame>) {
  return wire::message<PushFrame>(wire::field(1, &PushFrame::seq_id), wire::field(2, &PushFrame::log_id),
                                  wire::field(6, &PushFrame::payload_encoding),
                                  wire::field(7, &PushFrame::payload_type), wire::field(8, &PushFrame::payload));
}

struct BaseMessage {
  std::string_view method;
  // Kept undecoded, so a broken typed message does not fail the batch around it. A method that is
  // not valid UTF-8 does, because it is read together with the batch.
  ByteView payload;
  std::int64_t msg_id = 0;
  bool is_history = false;
};
constexpr auto wire_shape(std::type_identity<BaseMessage>) {
  return wire::message<BaseMessage>(wire::field(1, &BaseMessage::method), wire::field(2, &BaseMessage::payload),
                                    wire::field(3, &BaseMessage::msg_id), wire::field(6, &BaseMessage::is_history));
}

// The batch inside a frame's payload.
struct FetchResult {
  // Each occurrence of field 1 appends one entry in wire order. The reader reserves room for 4 at
  // the first entry and the vector grows from there; one malformed entry fails the whole batch.
  std::vector<BaseMessage> messages;
  bool is_first = false;
};
constexpr auto wire_shape(std::type_identity<FetchResult>) {
  return wire::message<FetchResult>(wire::field(1, &FetchResult::messages), wire::field(11, &FetchResult::is_first));
}

struct Text {
  std::string_view key;
};
constexpr auto wire_shape(std::type_identity<Text>) { return wire::message<Text>(wire::field(1, &Text::key)); }

struct CommonMessageData {
  std::string_view method;
  // Stays 0 when the service sends no id. RecentIds neither records 0 nor counts it as a repeat,
  // so such messages are not dropped as duplicates.
  std::int64_t message_id = 0;
  std::int64_t room_id = 0;
  std::int64_t create_time = 0;
  // Empty only when field 8 never occurs: a field of length zero still creates a Text, with an
  // empty key.
  std::optional<Text> display_text;
};
constexpr auto wire_shape(std::type_identity<CommonMessageData>) {
  return wire::message<CommonMessageData>(
      wire::field(1, &CommonMessageData::method), wire::field(2, &CommonMessageData::message_id),
      wire::field(3, &CommonMessageData::room_id), wire::field(4, &CommonMessageData::create_time),
      wire::field(8, &CommonMessageData::display_text));
}

// The common part of any typed message.
struct MessageHeader {
  // Works only while the typed messages keep their common data in field 1. The other fields are
  // skipped with their framing checked but not their content, so a payload can read well as a
  // header and still fail as its own type, for example on invalid UTF-8 in a text.
  std::optional<CommonMessageData> base;
};
constexpr auto wire_shape(std::type_identity<MessageHeader>) {
  return wire::message<MessageHeader>(wire::field(1, &MessageHeader::base));
}

struct ImageModel {
  // Four URLs fit in place; a fifth moves them all to the heap. The in-place room counts as
  // capacity, so the reader's first reserve does nothing here.
  SmallList<std::string_view, 4> m_urls;  // one picture, best first
};
constexpr auto wire_shape(std::type_identity<ImageModel>) {
  return wire::message<ImageModel>(wire::field(1, &ImageModel::m_urls));
}

struct FollowInfo {
  std::int64_t follow_status = 0;
};
constexpr auto wire_shape(std::type_identity<FollowInfo>) {
  return wire::message<FollowInfo>(wire::field(3, &FollowInfo::follow_status));
}

struct FansClubData {
  std::string_view club_name;
  // Takes the low 32 bits of the varint: 4294967297 reads as 1 and 4294967295 as -1, without an
  // error.
  std::int32_t level = 0;
};
constexpr auto wire_shape(std::type_identity<FansClubData>) {
  return wire::message<FansClubData>(wire::field(1, &FansClubData::club_name), wire::field(2, &FansClubData::level));
}

struct FansClubMember {
  std::optional<FansClubData> data;
};
constexpr auto wire_shape(std::type_identity<FansClubMember>) {
  return wire::message<FansClubMember>(wire::field(1, &FansClubMember::data));
}

struct UserAttr {
  bool is_admin = false;
};
constexpr auto wire_shape(std::type_identity<UserAttr>) {
  return wire::message<UserAttr>(wire::field(2, &UserAttr::is_admin));
}

struct SubscribeInfo {
  bool is_subscribed = false;
  bool is_subscribed_to_current_anchor = false;
};
constexpr auto wire_shape(std::type_identity<SubscribeInfo>) {
  return wire::message<SubscribeInfo>(wire::field(2, &SubscribeInfo::is_subscribed),
                                      wire::field(7, &SubscribeInfo::is_subscribed_to_current_anchor));
}

struct BadgeLogExtra {
  // The reader checks only that this is UTF-8, so it may hold no number at all. parse_badge_level
  // is the step that turns it into one.
  std::string_view level;  // a decimal number as text
};
constexpr auto wire_shape(std::type_identity<BadgeLogExtra>) {
  return wire::message<BadgeLogExtra>(wire::field(5, &BadgeLogExtra::level));
}

// Must stay trivially copyable, since SmallList asserts it for its items. A view or a number may
// be added; a std::string, a vector or a SmallList member would stop User from compiling.
struct BadgeStruct {
  std::int32_t badge_scene = 0;
  std::optional<BadgeLogExtra> log_extra;
};
constexpr auto wire_shape(std::type_identity<BadgeStruct>) {
  return wire::message<BadgeStruct>(wire::field(3, &BadgeStruct::badge_scene),
                                    wire::field(12, &BadgeStruct::log_extra));
}

struct FansClubInfo {
  std::int64_t fans_level = 0;
};
constexpr auto wire_shape(std::type_identity<FansClubInfo>) {
  return wire::message<FansClubInfo>(wire::field(2, &FansClubInfo::fans_level));
}

struct User {
  // Read as signed, so a varint of 2^63 or more becomes negative and falls under the same rule.
  std::int64_t id = 0;  // below 1: no usable user
  std::string_view nick_name;
  // A picture that is present may still hold no URL, so having a value here does not promise a
  // link.
  std::optional<ImageModel> avatar_thumb;
  std::optional<ImageModel> avatar_medium;
  std::optional<ImageModel> avatar_large;
  std::optional<FollowInfo> follow_info;
  std::optional<FansClubMember> fans_club;
  std::optional<UserAttr> user_attr;
  std::string_view username;
  std::optional<SubscribeInfo> subscribe_info;
  SmallList<BadgeStruct, 4> badge_list;
  std::optional<FansClubInfo> fans_club_info;
};
// Fields are tried in this order and the first match ends the search, so a number listed twice
// would hide the later entry. Numbers above 15 need a longer key and take the reader's slower
// path: field 64 with a length is key 64 * 8 + 2 = 514, sent as the bytes 0x82 0x04.
constexpr auto wire_shape(std::type_identity<User>) {
  return wire::message<User>(
      wire::field(1, &User::id), wire::field(3, &User::nick_name), wire::field(9, &User::avatar_thumb),
      wire::field(10, &User::avatar_medium), wire::field(11, &User::avatar_large), wire::field(22, &User::follow_info),
      wire::field(24, &User::fans_club), wire::field(32, &User::user_attr), wire::field(38, &User::username),
      wire::field(63, &User::subscribe_info), wire::field(64, &User::badge_list),
      wire::field(66, &User::fans_club_info));
}

// The gift's description inside a gift message.
struct Gift {
  std::optional<ImageModel> image;
  std::int64_t id = 0;
  std::int32_t type = 0;  // 1: can be sent as a streak
  std::int32_t diamond_count = 0;
  std::string_view name;
  std::optional<ImageModel> icon;
};
constexpr auto wire_shape(std::type_identity<Gift>) {
  return wire::message<Gift>(wire::field(1, &Gift::image), wire::field(5, &Gift::id), wire::field(11, &Gift::type),
                             wire::field(12, &Gift::diamond_count), wire::field(16, &Gift::name),
                             wire::field(21, &Gift::icon));
}

// "WebcastGiftMessage"
struct GiftMessage {
  std::optional<CommonMessageData> base;
  std::int64_t gift_id = 0;
  // A running count, not an increment: as StreakTable::advance defines it, messages with 1, 3 and
  // 3 yield 1 new unit, then 2, then nothing.
  std::int32_t repeat_count = 0;
  std::optional<User> from_user;
  std::int32_t repeat_end = 0;  // 1 marks the end of a streak
  // Signed here but unsigned in StreakKey, where negatives read as 0.
  std::int64_t group_id = 0;    // the streak's id
  std::optional<Gift> gift;
};
constexpr auto wire_shape(std::type_identity<GiftMessage>) {
  return wire::message<GiftMessage>(
      wire::field(1, &GiftMessage::base), wire::field(2, &GiftMessage::gift_id),
      wire::field(5, &GiftMessage::repeat_count), wire::field(7, &GiftMessage::from_user),
      wire::field(9, &GiftMessage::repeat_end), wire::field(11, &GiftMessage::group_id),
      wire::field(15, &GiftMessage::gift));
}

// "WebcastChatMessage"
struct ChatMessage {
  std::optional<CommonMessageData> base;
  // If field 2 occurs twice, the second is merged into the first: plain values are replaced, while
  // badges and picture URLs append.
  std::optional<User> user;
  std::string_view content;
};
constexpr auto wire_shape(std::type_identity<ChatMessage>) {
  return wire::message<ChatMessage>(wire::field(1, &ChatMessage::base), wire::field(2, &ChatMessage::user),
                                    wire::field(3, &ChatMessage::content));
}

// "WebcastLikeMessage"
struct LikeMessage {
  std::optional<CommonMessageData> base;
  std::int32_t count = 0;
  std::int64_t total = 0;
  std::optional<User> user;
};
// The user is field 5 here, not field 2 as in the chat, member and social messages, so this map
// cannot be copied from theirs.
constexpr auto wire_shape(std::type_identity<LikeMessage>) {
  return wire::message<LikeMessage>(wire::field(1, &LikeMessage::base), wire::field(2, &LikeMessage::count),
                                    wire::field(3, &LikeMessage::total), wire::field(5, &LikeMessage::user));
}

// "WebcastMemberMessage"
struct MemberMessage {
  std::optional<CommonMessageData> base;
  std::optional<User> user;
  std::int32_t count = 0;
  std::int32_t action = 0;
};
constexpr auto wire_shape(std::type_identity<MemberMessage>) {
  return wire::message<MemberMessage>(wire::field(1, &MemberMessage::base), wire::field(2, &MemberMessage::user),
                                      wire::field(3, &MemberMessage::count), wire::field(10, &MemberMessage::action));
}

// "WebcastSocialMessage"
struct SocialMessage {
  std::optional<CommonMessageData> base;
  std::optional<User> user;
  std::int64_t action = 0;
};
constexpr auto wire_shape(std::type_identity<SocialMessage>) {
  return wire::message<SocialMessage>(wire::field(1, &SocialMessage::base), wire::field(2, &SocialMessage::user),
                                      wire::field(4, &SocialMessage::action));
}

// "WebcastSubNotifyMessage"
struct SubNotifyMessage {
  std::optional<CommonMessageData> base;
  std::optional<User> user;
  std::int64_t sub_month = 0;
};
constexpr auto wire_shape(std::type_identity<SubNotifyMessage>) {
  return wire::message<SubNotifyMessage>(wire::field(1, &SubNotifyMessage::base),
                                         wire::field(2, &SubNotifyMessage::user),
                                         wire::field(4, &SubNotifyMessage::sub_month));
}

// "WebcastRoomUserSeqMessage"
struct RoomUserSeqMessage {
  std::optional<CommonMessageData> base;
  // Signed, while ViewersSnapshot counts are unsigned: a plain cast would turn -1 into
  // 18446744073709551615.
  std::int64_t total = 0;       // viewers now
  std::int64_t total_user = 0;  // distinct viewers
};
constexpr auto wire_shape(std::type_identity<RoomUserSeqMessage>) {
  return wire::message<RoomUserSeqMessage>(wire::field(1, &RoomUserSeqMessage::base),
                                           wire::field(3, &RoomUserSeqMessage::total),
                                           wire::field(7, &RoomUserSeqMessage::total_user));
}

// "WebcastControlMessage"
struct ControlMessage {
  std::optional<CommonMessageData> base;
  // Wider than the one byte of ControlCode, so the range has to be checked before narrowing: 256
  // cast to std::uint8_t becomes 0, the pause code.
  std::int32_t action = 0;
};
constexpr auto wire_shape(std::type_identity<ControlMessage>) {
  return wire::message<ControlMessage>(wire::field(1, &ControlMessage::base), wire::field(2, &ControlMessage::action));
}

}  // namespace qv::tiktok_decoder
