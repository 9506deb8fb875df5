// qv/voice_chat/tables.hpp - the embedded data tables generated at build time.
//
// The generated source (written by tools/gen_tables.mjs from the word-list and Unicode packages
// installed under data/) defines these; everything is constant and sorted as documented.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::voice_chat::tables {

// Look-alike characters outside ASCII and the lower-case Latin letter each resembles,
// sorted by code point.
struct Confusable {
  char32_t cp;
  char letter;
};
[[nodiscard]] std::span<const Confusable> confusables();

// Word list text of one language (index in Lang order), in the tab-separated lexicon format.
[[nodiscard]] std::string_view lexicon_text(std::size_t lang);
// Innocent exception words of one language, one per line.
[[nodiscard]] std::string_view exception_text(std::size_t lang);

// Very common words with a mask of languages (bit i = Lang index i), sorted by their bytes.
struct CommonWord {
  std::string_view word;
  std::uint8_t langs;
};
[[nodiscard]] std::span<const CommonWord> common_words();

// Emoji name documents: lines of "<emoji>\t<es>\t<en>\t<pt>\t<fr>\t<de>\t<it>\t<nl>", '#' comments.
[[nodiscard]] std::span<const std::string_view> emoji_documents();

}  // namespace qv::voice_chat::tables
