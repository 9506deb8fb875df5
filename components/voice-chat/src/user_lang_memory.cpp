// qv/voice_chat/user_lang_memory.cpp - remembered languages, halved by time when full.
#include "qv/voice_chat/user_lang_memory.hpp"

#include <algorithm>
#include <vector>

namespace qv::voice_chat {

// Remembers each user's latest language with the time it was noted. Only remember refreshes that
// time; recall just reads and returns the fallback, flagged false, for an unknown user.
void UserLangMemory::remember(std::uint64_t user_key, voice_core::Lang lang, std::uint64_t now_ms) {
  users_[user_key] = {lang, now_ms};
  if (users_.size() <= kMaxRememberedUsers) {
    return;
  }
  std::vector<std::uint64_t> times;
  times.reserve(users_.size());
  for (const auto& [key, entry] : users_) {
    times.push_back(entry.second);
  }
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  const std::uint64_t median = *middle;
  // Entries at the median go too: times 1 to 5 have median 3, so only 4 and 5 stay.
  std::erase_if(users_, [median](const auto& user) { return user.second.second <= median; });
}

RecalledLang UserLangMemory::recall(std::uint64_t user_key, voice_core::Lang fallback) const {
  auto it = users_.find(user_key);
  if (it == users_.end()) {
    return {fallback, false};
  }
  return {it->second.first, true};
}

}  // namespace qv::voice_chat
