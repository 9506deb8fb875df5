// qv/voice_chat/chat_item.cpp - building reader items.
#include "qv/voice_chat/chat_item.hpp"

#include <utility>

namespace qv::voice_chat {

ChatItem ChatItem::build(std::string id, std::string user, std::string text, std::uint64_t ts_ms) {
  ChatItem item;
  item.id = std::move(id);
  // The nickname starts as a copy of the user id and must be taken before user is moved from on
  // the next line.
  item.nickname = user;
  item.user = std::move(user);
  item.text = std::move(text);
  item.kind = ChatComment{};
  item.ts_ms = ts_ms;
  return item;
}

ChatItem ChatItem::make(std::string id, std::string user, ChatKind kind, std::uint64_t ts_ms) {
  // Starts as a comment with empty text; the next line replaces the kind.
  ChatItem item = build(std::move(id), std::move(user), {}, ts_ms);
  item.kind = std::move(kind);
  return item;
}

}  // namespace qv::voice_chat
