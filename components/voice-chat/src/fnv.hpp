// qv/voice_chat/fnv.hpp - FNV-1a 64, the key of remembered users, texts and words.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::voice_chat {

inline constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

inline void fnv_add(std::uint64_t& hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
}

}  // namespace qv::voice_chat
