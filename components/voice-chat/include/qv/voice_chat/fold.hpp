// qv/voice_chat/fold.hpp - folding of chat text before it is compared with word lists.
//
// `fold_text` turns a text into folded words, each held in three forms (runs reduced to one
// character, to two characters, and the masked form of words written with stars) and tied to its
// byte span in the input; it undoes leet digits, look-alike letters, accents, dotted and spaced
// letters. `fold_simple` is the light one-pass fold into a space-framed string.
// Lives on: the caller's thread; a FoldedText is one caller's scratch and is reused between folds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::voice_chat {

struct FoldedWord {
  std::size_t source_start = 0;  // byte offsets into the folded text's input
  std::size_t source_end = 0;
  std::size_t single_start = 0;  // span in FoldedText::single, without the leading space
  std::size_t single_end = 0;
  std::size_t double_start = 0;
  std::size_t double_end = 0;
  std::size_t masked_start = 0;  // equal to masked_end when the word has no masked form
  std::size_t masked_end = 0;
};

// One listed word found by a moderation scan; spans cover whole folded words.
struct ModerationHit {
  std::size_t source_start = 0;
  std::size_t source_end = 0;
  std::size_t entry = 0;
};

// Merged hits, as the rewrite uses them.
struct ModerationSpan {
  std::uint64_t source_start = 0;
  std::uint64_t source_end = 0;
  std::uint64_t entry = 0;
  std::uint8_t category = 0;
  std::uint8_t action = 0;
  std::uint8_t severity = 0;
};

struct FoldedText {
  std::string single;   // " w1 w2 ... wn " with runs reduced to one character
  std::string doubled;  // "w1w2...wn" with runs reduced to at most two characters
  std::string masked;   // masked forms of the words written with stars
  std::vector<FoldedWord> words;
  std::vector<ModerationHit> hits;    // filled by Moderator::scan
  std::vector<ModerationSpan> spans;  // filled by Moderator::scan

  struct PendingLetter {
    std::size_t source_start;
    std::size_t source_end;
    char32_t letter;
  };
  std::string current;  // word being built
  std::string scratch;  // joined pending letters
  std::vector<PendingLetter> pending;

  [[nodiscard]] std::string_view single_of(const FoldedWord& w) const {
    return std::string_view(single).substr(w.single_start, w.single_end - w.single_start);
  }
  [[nodiscard]] std::string_view double_of(const FoldedWord& w) const {
    return std::string_view(doubled).substr(w.double_start, w.double_end - w.double_start);
  }
  [[nodiscard]] std::string_view masked_of(const FoldedWord& w) const {
    return std::string_view(masked).substr(w.masked_start, w.masked_end - w.masked_start);
  }
};

// Clears `folded` (keeping its capacity) and fills it from `text`.
void fold_text(FoldedText& folded, std::string_view text);

// The one-character fold of fold_simple: ASCII lower case, Latin-1 letters to their base letter,
// anything else to the first character of its lower-case mapping.
[[nodiscard]] char32_t fold_char(char32_t c);

// Writes " w1 w2 ... " into `out` (cleared first): leet digits and '@' '$' mapped, other
// alphanumerics through fold_char, everything else a space, repeated output characters collapsed.
void fold_simple(std::string_view text, std::string& out);

// fold_simple with trailing white space removed; none when only the leading space is left.
[[nodiscard]] std::optional<std::string> fold_word(std::string_view word);

[[nodiscard]] std::vector<std::string> fold_list(const std::vector<std::string>& words);

}  // namespace qv::voice_chat
