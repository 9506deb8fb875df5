// qv/voice_chat/user_lang_memory.hpp - the language each chat user was last heard in.
//
// The reader remembers, per user key, the language it chose for that user and when; later items
// of the user (one-word comments, gifts, follows) are read in it. At most 5000 users: one more
// makes the memory forget every user whose time is at or below the median time.
// Lives on: the reader's planning thread (single owner; no locking).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace qv::voice_chat {

inline constexpr std::size_t kMaxRememberedUsers = 5000;

struct RecalledLang {
  voice_core::Lang lang = voice_core::Lang::Es;
  bool remembered = false;
};

class UserLangMemory {
 public:
  void remember(std::uint64_t user_key, voice_core::Lang lang, std::uint64_t now_ms);
  [[nodiscard]] RecalledLang recall(std::uint64_t user_key, voice_core::Lang fallback) const;
  void clear() { users_.clear(); }
  [[nodiscard]] std::size_t size() const { return users_.size(); }

 private:
  std::unordered_map<std::uint64_t, std::pair<voice_core::Lang, std::uint64_t>> users_;
};

}  // namespace qv::voice_chat
