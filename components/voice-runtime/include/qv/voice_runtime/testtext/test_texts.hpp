// qv/voice_runtime/testtext/test_texts.hpp - short chat lines per language, drawn with SplitMix64.
//
// Each language has 16 made-up user names, 14 chat messages, 6 questions, the same 8 symbols,
// 5 gift names (the second always "TikTok"), 4 rude lines whose swear words are disguised (for
// the moderation) and 5 spam lines (a laughter flood, a free-followers promotion, a follow-back
// copypasta, four mentions, a phone number with a prize). A test line is a question one time in
// three, otherwise a message, and half the time ends with a space and a symbol; the same
// language and seed always give the same line.
// Lives on: any thread (constant data; the generator state is the caller's).
#pragma once

#include "qv/voice_core/lang.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

struct TestTexts {
  std::array<std::string_view, 16> user_names;
  std::array<std::string_view, 14> messages;
  std::array<std::string_view, 6> questions;
  std::array<std::string_view, 8> symbols;
  std::array<std::string_view, 5> gifts;
  std::array<std::string_view, 4> rude;
  std::array<std::string_view, 5> spam;
};

[[nodiscard]] const TestTexts& test_texts_for(voice_core::Lang lang);

// The entry at draw (one SplitMix64 step of `state`) modulo the list's length (modulo 1 for an empty list, which gives "").
[[nodiscard]] std::string_view splitmix_pick(std::uint64_t& state, std::span<const std::string_view> list);

[[nodiscard]] std::string sample_test_text(voice_core::Lang lang, std::uint64_t seed);

}  // namespace qv::voice_runtime
