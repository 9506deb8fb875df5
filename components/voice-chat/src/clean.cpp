// qv/voice_chat/clean.cpp - cleaning chat text for speech.
#include "qv/voice_chat/clean.hpp"

#include "links.hpp"
#include "qv/voice_chat/emoji.hpp"
#include "qv/voice_chat/moderator.hpp"
#include "qv/voice_chat/speak.hpp"
#include "unicode.hpp"

#include <array>
#include <utility>

namespace qv::voice_chat {
namespace {

constexpr std::array<std::pair<std::string_view, char32_t>, 32> kEmoticons = {{
    {":)", 0x1F642}, {":-)", 0x1F642}, {"(:", 0x1F642}, {"=)", 0x1F642}, {":]", 0x1F642}, {":v", 0x1F642},
    {":3", 0x1F642}, {":D", 0x1F603}, {":-D", 0x1F603}, {"=D", 0x1F603}, {";)", 0x1F609}, {";-)", 0x1F609},
    {":(", 0x1F641}, {":-(", 0x1F641}, {"):", 0x1F641}, {":'(", 0x1F622}, {":p", 0x1F61B}, {":P", 0x1F61B},
    {":-P", 0x1F61B}, {":o", 0x1F62E}, {":O", 0x1F62E}, {":*", 0x1F618}, {"<3", 0x2764}, {"<33", 0x2764},
    {"<333", 0x2764}, {"</3", 0x1F494}, {"^^", 0x1F60A}, {"^_^", 0x1F60A}, {"-_-", 0x1F611}, {":/", 0x1F615},
    {":|", 0x1F610}, {"B)", 0x1F60E},
}};

// Punctuation that stays attached to a word. Other symbols end the word in characters(), so "a/b"
// comes out as "a b".
constexpr std::string_view kPunctuation = "!%',-.:;?";

bool is_kept_punctuation(char32_t c) {
  // The range test must come before the cast: U+0121 cut down to one byte is 0x21 and would pass
  // as "!".
  return (c < 0x80 && kPunctuation.find(static_cast<char>(c)) != std::string_view::npos) || c == U'¡' || c == U'¿';
}
bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// Code points that modify the emoji before them, such as variation selectors and skin tones.
// cluster() swallows them, so an emoji has the same lookup key with and without them.
bool is_cluster_extension(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}
char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Holds the state for cleaning one text; make a new one per text. run splits the input, piece
// sorts each part into link, emoticon or plain characters, and text reaches out_ through put,
// which enforces the limit. end_word then shortens or removes the finished word. chars_ must equal
// the number of code points in out_, so whatever shrinks out_ has to lower chars_ too.
class Cleaner {
 public:
  Cleaner(const CleanOptions& options, std::string& out) : options_(options), out_(out) {}

  CleanResult run(std::string_view text) {
    out_.clear();
    std::size_t at = 0;
    while (!cut_) {
      const auto word = uni::next_word(text, at);
      if (!word) break;
      // out_ still holds the words before the link at this point, so the caller must look at the
      // outcome before using the text.
      if (!piece(word->text)) return {letters_, CleanOutcome::DroppedForLink};
    }
    end_word();
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    return {letters_, cut_ ? CleanOutcome::Cut : CleanOutcome::Complete};
  }

 private:
  // False when the text is dropped for a link.
  bool piece(std::string_view p) {
    if (is_link(p)) {
      if (options_.links == LinkPolicy::Drop) return false;
      if (options_.links == LinkPolicy::Say) marker_word(kLinkMark);
      return true;
    }
    while (!p.empty() && p.front() == '@') p.remove_prefix(1);
    if (p.empty()) return true;
    // The longest emoticon, "<333", has 4 bytes, so longer parts skip the table. A longer entry in
    // kEmoticons would need a higher bound. The whole part must match, so ":)" inside a word is
    // not found here.
    if (p.size() <= 4) {
      for (const auto& [emoticon, emoji] : kEmoticons) {
        if (p == emoticon) {
          std::string cluster;
          uni::append_utf8(cluster, emoji);
          emoji_word(cluster);
          return true;
        }
      }
    }
    characters(p);
    end_word();
    return true;
  }

  // Needs a non-empty part, since it reads the first byte; piece returns early on an empty one.
  void characters(std::string_view p) {
    const bool starts_with_star = p.front() == '*';
    char32_t previous = 0;
    std::size_t i = 0;
    while (i < p.size() && !cut_) {
      const auto d = uni::decode(p, i);
      const char32_t c = d.cp;
      if (is_emoji_char(c) || is_regional_indicator(c)) {
        i = cluster(p, i);
        previous = c;
        continue;
      }
      i += d.size;
      if (std::string_view(p).substr(i - d.size, d.size) == kBeepMark) {
        marker_word(kBeepMark);
      } else if (uni::is_mark(c)) {
        continue;
      } else if (c == '*' && uni::is_reader_letter(previous) && censored(p, i - 1, starts_with_star)) {
        // The visible letters of a censored word were already written, so they are taken back and
        // the rest is skipped. In "mi**da", "mi" is erased and "**da" is passed over, leaving
        // nothing to be read out.
        erase_word();
        while (i < p.size()) {
          const auto n = uni::decode(p, i);
          if (n.cp != '*' && !uni::is_reader_letter(n.cp)) break;
          i += n.size;
        }
      } else if (uni::is_reader_letter(c)) {
        // The third and later copies of a letter in a row are dropped, so "holaaaa" becomes
        // "holaa". previous is still updated, because the star test needs it.
        if (c == last_char_ && c == before_last_char_ && in_word_) {
          previous = c;
          continue;
        }
        // Counted only when it fitted. Clearing last_emoji_ lets the same emoji be kept again once
        // there are letters in between.
        if (put(d.cp)) {
          ++letters_;
          ++word_letters_;
          last_emoji_.clear();
        }
      } else if (uni::is_reader_digit(c)) {
        // Digits are never thinned out, as that would change a number such as 10000. They also do
        // not count as letters.
        put(c);
      } else if (is_kept_punctuation(c)) {
        // A run of the same mark inside a word shrinks to one, so "no!!!" becomes "no!".
        if (!(in_word_ && c == last_char_)) put(c);
      } else {
        end_word();
      }
      previous = c;
    }
  }

  // The stars at `star` start a censored word.
  static bool censored(std::string_view p, std::size_t star, bool starts_with_star) {
    std::size_t run = 0;
    std::size_t j = star;
    while (j < p.size() && p[j] == '*') {
      ++run;
      ++j;
    }
    if (j < p.size()) {
      const char32_t after = uni::decode(p, j).cp;
      // One star is enough when a letter follows, as in "m*l". Otherwise it takes two or more
      // stars, no digit after them, and a word that did not open with a star, so "**hola**" keeps
      // its text and "x**2" is not seen as censored.
      if (uni::is_reader_letter(after)) return true;
      return run >= 2 && !starts_with_star && !uni::is_reader_digit(after);
    }
    return run >= 2 && !starts_with_star;
  }

  // One emoji cluster starting at `i`; returns the index after it.
  std::size_t cluster(std::string_view p, std::size_t i) {
    std::string bare;
    const auto first = uni::decode(p, i);
    std::size_t j = i + first.size;
    if (!is_cluster_extension(first.cp)) uni::append_utf8(bare, first.cp);
    // Regional indicators pair up into a flag, so exactly two are taken; a third starts the next
    // cluster.
    if (is_regional_indicator(first.cp) && j < p.size() && is_regional_indicator(uni::decode(p, j).cp)) {
      const auto second = uni::decode(p, j);
      uni::append_utf8(bare, second.cp);
      j += second.size;
    } else {
      while (j < p.size()) {
        const auto n = uni::decode(p, j);
        if (is_cluster_extension(n.cp)) {
          j += n.size;
          continue;
        }
        if (n.cp == 0x200D && j + n.size < p.size()) {
          const auto joined = uni::decode(p, j + n.size);
          // A joiner is kept only when a real emoji follows it. Extensions are ruled out
          // explicitly because is_emoji_char accepts them too.
          if (is_emoji_char(joined.cp) && !is_cluster_extension(joined.cp) && joined.cp != 0x200D) {
            uni::append_utf8(bare, 0x200D);
            uni::append_utf8(bare, joined.cp);
            j += n.size + joined.size;
            continue;
          }
        }
        break;
      }
    }
    emoji_word(bare);
    return j;
  }

  void emoji_word(const std::string& bare) {
    switch (options_.emojis) {
      case EmojiMode::Omit: end_word(); return;
      case EmojiMode::Word:
        // The mark is written once per text; later emoji only end the current word.
        if (!emoji_marker_written_) {
          emoji_marker_written_ = true;
          marker_word(kEmojiMark);
        } else {
          end_word();
        }
        return;
      case EmojiMode::Name:
        end_word();
        // At most three emoji are kept per text, and a direct repeat of the last one is skipped.
        if (bare.empty() || kept_emoji_ >= 3 || bare == last_emoji_) return;
        // The lookup only tests that a name exists. The emoji itself is written, not its name, so
        // the language passed here does not affect the output.
        if (!emoji_name(bare, voice_core::Lang::En)) return;
        if (!whole_word(bare)) return;
        ++kept_emoji_;
        ++letters_;
        last_emoji_ = bare;
        return;
    }
  }

  void marker_word(std::string_view mark) {
    end_word();
    whole_word(mark);
  }

  // Writes `word` as a word of its own; false when it does not fit.
  bool whole_word(std::string_view word) {
    for (std::size_t i = 0; i < word.size() && !cut_;) {
      const auto d = uni::decode(word, i);
      put(d.cp);
      i += d.size;
    }
    const bool fitted = !cut_;
    end_word();
    return fitted;
  }

  // Writes one character of the current word; false (and the text cut) when it does not fit.
  bool put(char32_t c) {
    if (cut_) return false;
    const bool separator = !in_word_ && !out_.empty();
    // The space before a new word has to fit as well. With a limit of 6, "hola amigo" reaches 6
    // characters at "hola a"; the "m" does not fit, so the unfinished word and its space go and
    // "hola" remains. An overlong first word is kept in part, since removing it would leave
    // nothing.
    if (chars_ + (separator ? 1 : 0) + 1 > options_.max_chars) {
      cut_ = true;
      if (in_word_ && !first_word_) {
        const std::size_t letters = letters_;  // a word removed at the limit keeps its letters counted
        erase_word();
        letters_ = letters;
      }
      return false;
    }
    if (!in_word_) {
      if (separator) {
        out_ += ' ';
        ++chars_;
      }
      in_word_ = true;
      word_start_ = out_.size();
      word_chars_ = 0;
      word_letters_ = 0;
      first_word_ = word_start_ == 0;
      last_char_ = before_last_char_ = 0;
    }
    uni::append_utf8(out_, c);
    ++chars_;
    ++word_chars_;
    before_last_char_ = last_char_;
    last_char_ = c;
    return true;
  }

  // Removes the current word and the space before it; its letters leave the count.
  void erase_word() {
    // Works only while a word is open, because word_chars_ and word_letters_ describe that word
    // alone. The space is subtracted separately, as put does not include it in word_chars_.
    if (!in_word_) return;
    letters_ -= word_letters_;
    chars_ -= word_chars_;
    out_.resize(word_start_);
    if (!out_.empty() && out_.back() == ' ') {
      out_.pop_back();
      --chars_;
    }
    in_word_ = false;
  }

  void end_word() {
    if (!in_word_) return;
    in_word_ = false;
    if (cut_) return;
    // Must run before the comparison below: "jajajaja" and "jajajajaja" both become "jaja" and
    // then count as the same word.
    shorten_laughter();
    std::string lowered;
    for (std::size_t i = word_start_; i < out_.size();) {
      const auto d = uni::decode(out_, i);
      uni::append_lower(lowered, d.cp);
      i += d.size;
    }
    if (lowered == previous_word_) {
      // From the third copy in a row the word is removed, ignoring case, so "no No no no" ends as
      // "no No".
      if (++repeats_ >= 3) {
        const std::size_t letters = letters_;
        erase_word_at_end();
        letters_ = letters;
      }
      return;
    }
    previous_word_ = std::move(lowered);
    repeats_ = 1;
  }

  void erase_word_at_end() {
    // Counted afresh from the text, because shorten_laughter may have shortened the word without
    // updating word_chars_.
    chars_ -= uni::count_chars(std::string_view(out_).substr(word_start_));
    out_.resize(word_start_);
    if (!out_.empty() && out_.back() == ' ') {
      out_.pop_back();
      --chars_;
    }
  }

  // A word opening with six or more ASCII letters alternating two letters keeps four of them.
  void shorten_laughter() {
    const std::string_view word = std::string_view(out_).substr(word_start_);
    std::size_t run = 0;
    while (run < word.size()) {
      const auto c = static_cast<unsigned char>(word[run]);
      if (!uni::is_ascii_letter(c)) break;
      // Each letter must equal the one two places before it, ignoring case, and the first two must
      // differ, so "aaaaaa" is not treated as laughter.
      if (run >= 2 && ascii_lower(c) != ascii_lower(static_cast<unsigned char>(word[run - 2]))) break;
      if (run == 1 && ascii_lower(c) == ascii_lower(static_cast<unsigned char>(word[0]))) break;
      ++run;
    }
    if (run < 6) return;
    // "hahahaha!" has a run of 8, so 4 bytes go and "haha!" is left. The run is pure ASCII, so
    // bytes and characters agree and chars_ drops by the same amount, which frees room under the
    // limit.
    out_.erase(word_start_ + 4, run - 4);
    chars_ -= run - 4;
  }

  const CleanOptions& options_;
  std::string& out_;
  std::size_t letters_ = 0;
  std::size_t chars_ = 0;
  bool cut_ = false;
  bool in_word_ = false;
  bool first_word_ = false;
  std::size_t word_start_ = 0;
  std::size_t word_chars_ = 0;
  std::size_t word_letters_ = 0;
  char32_t last_char_ = 0;
  char32_t before_last_char_ = 0;
  std::string previous_word_;
  std::size_t repeats_ = 0;
  std::size_t kept_emoji_ = 0;
  std::string last_emoji_;
  bool emoji_marker_written_ = false;
};

}  // namespace

// text must not point into out, because run clears out before reading. normal has to live until
// run returns, as source may be a view of it.
CleanResult clean_text(std::string_view text, const CleanOptions& options, std::string& out) {
  std::string normal;
  const std::string_view source = uni::nfkc_if_needed(text, normal) ? std::string_view(normal) : text;
  return Cleaner(options, out).run(source);
}

}  // namespace qv::voice_chat
