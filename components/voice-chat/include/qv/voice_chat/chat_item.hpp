// qv/voice_chat/chat_item.hpp - one chat event for the reader and one accepted queue entry.
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace qv::voice_chat {

struct ChatGift {
  std::string name;
  std::uint32_t count = 0;
  std::uint32_t diamonds = 0;  // value of one unit
  friend bool operator==(const ChatGift&, const ChatGift&) = default;
};
struct ChatComment {
  friend bool operator==(const ChatComment&, const ChatComment&) = default;
};
struct ChatFollow {
  friend bool operator==(const ChatFollow&, const ChatFollow&) = default;
};
struct ChatShare {
  friend bool operator==(const ChatShare&, const ChatShare&) = default;
};
struct ChatManual {  // a text the streamer asks the reader to say
  friend bool operator==(const ChatManual&, const ChatManual&) = default;
};

// In kind-index order: comment, gift, follow, share, manual.
using ChatKind = std::variant<ChatComment, ChatGift, ChatFollow, ChatShare, ChatManual>;

struct ChatBadges {
  std::uint32_t fan_club_level = 0;  // 0 = not a member
  bool moderator = false;
  bool subscriber = false;
  bool follower = false;
  bool top_gifter = false;
  friend bool operator==(const ChatBadges&, const ChatBadges&) = default;
};

struct ChatItem {
  std::string id;
  std::string user;      // sender identifier
  std::string nickname;  // display name
  std::string text;      // empty for gifts, follows and shares
  ChatKind kind;
  ChatBadges badges;
  std::uint64_t ts_ms = 0;

  // A comment; the nickname is the user.
  [[nodiscard]] static ChatItem build(std::string id, std::string user, std::string text, std::uint64_t ts_ms);
  // An item of `kind` with an empty text.
  [[nodiscard]] static ChatItem make(std::string id, std::string user, ChatKind kind, std::uint64_t ts_ms);

  [[nodiscard]] bool is_comment() const { return std::holds_alternative<ChatComment>(kind); }
  [[nodiscard]] bool is_manual() const { return std::holds_alternative<ChatManual>(kind); }
  [[nodiscard]] const ChatGift* gift() const { return std::get_if<ChatGift>(&kind); }
  friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

struct QueuedChat {
  std::string text;  // cleaned comment or manual text; empty for gifts, follows and shares
  ChatItem item;
  std::uint64_t seq = 0;  // order of acceptance, from 1
  std::uint64_t user_key = 0;
  std::uint64_t enqueued_ms = 0;
  bool anonymize = false;  // speak "someone" instead of the name
  std::uint8_t priority = 0;
};

}  // namespace qv::voice_chat
