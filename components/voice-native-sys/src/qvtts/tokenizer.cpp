// qv/voice_native_sys/qvtts/tokenizer.cpp - unigram segmentation with byte fallback, and the
// text of a range of ids.
#include <algorithm>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/tokenizer_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Turns text into vocabulary ids and a range of ids back into text. tokenize writes the marker in
// front of the text and in place of each space, cuts the result at the markers, and hands the
// words one by one to segment. That function searches for the split into pieces with the highest
// total score, and characters without a piece go out byte by byte through emit_bytes. The caller
// owns the warnings object, so what it records outlives a single call.
constexpr std::string_view kWordMarker = "\xE2\x96\x81";
constexpr double kUnreachable = -1e30;

// Anything that is not a multi-byte lead, including a stray continuation byte, counts as length 1,
// so loops stepping by this value move forward.
std::size_t char_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

void emit_bytes(const Vocabulary& vocab, std::string_view bytes, std::vector<std::int32_t>& out,
                TokenizerWarnings& warnings) {
  // A negative table entry means the vocabulary has no piece for that byte. The byte is then
  // dropped from the ids.
  for (const char b : bytes) {
    const std::int32_t id = vocab.byte_table[static_cast<unsigned char>(b)];
    if (id >= 0) {
      out.push_back(id);
    } else if (!warnings.missing_byte_piece) {
      warnings.missing_byte_piece = true;
      qvt_log(QVT_LOG_WARN, "[Tokenizer] no byte piece for byte 0x%02X; such bytes are skipped",
              static_cast<unsigned>(static_cast<unsigned char>(b)));
    }
  }
}

void segment(const Vocabulary& vocab, std::string_view word, std::vector<std::int32_t>& out,
             TokenizerWarnings& warnings) {
  const std::size_t n = word.size();
  // Indexed by byte position: best[e] is the top score for the first e bytes, back[e] the start of
  // the last piece in that split, and ids[e] its id, or -1 for the byte fallback.
  std::vector<double> best(n + 1, kUnreachable);
  std::vector<std::int64_t> back(n + 1, -1);
  std::vector<std::int32_t> ids(n + 1, -1);
  best[0] = 0.0;
  const auto offer = [&](std::size_t s, std::size_t e, double score, std::int32_t id) {
    const double candidate = best[s] + score;
    // The first offer for a position is accepted whatever its score; later ones must be strictly
    // better. With "a" at -2, "b" at -3 and "ab" at -4, position 2 gets -4 from "ab", and the
    // later -5 from "a" plus "b" loses. On a tie the longer piece stays, because it was offered
    // from an earlier start.
    if (back[e] == -1 || candidate > best[e]) {
      best[e] = candidate;
      back[e] = static_cast<std::int64_t>(s);
      ids[e] = id;
    }
  };
  std::string piece;
  for (std::size_t s = 0; s < n;) {
    // A character cut off by the end of the word is taken as far as it goes.
    const std::size_t length = std::min(char_length(static_cast<unsigned char>(word[s])), n - s);
    if (best[s] > kUnreachable) {
      bool single = false;
      for (std::size_t e = s + length; e <= n && e - s <= vocab.longest_piece;) {
        piece.assign(word.substr(s, e - s));
        if (const auto found = vocab.piece_map.find(piece); found != vocab.piece_map.end()) {
          offer(s, e, vocab.scores[static_cast<std::size_t>(found->second)], found->second);
          if (e == s + length) single = true;
        }
        if (e == n) break;
        e += std::min(char_length(static_cast<unsigned char>(word[e])), n - e);
      }
      // Without this edge a character that has no piece of its own could leave a gap. With it each
      // character boundary is reachable, and the walk back from n arrives at 0.
      if (!single) offer(s, s + length, vocab.unknown_score, -1);
    }
    s += length;
  }
  std::vector<std::pair<std::size_t, std::size_t>> segments;
  for (std::size_t e = n; e > 0; e = static_cast<std::size_t>(back[e])) segments.emplace_back(back[e], e);
  std::reverse(segments.begin(), segments.end());
  for (const auto& [s, e] : segments) {
    if (ids[e] >= 0) {
      out.push_back(ids[e]);
    } else {
      emit_bytes(vocab, word.substr(s, e - s), out, warnings);
    }
  }
}

}  // namespace

std::vector<std::int32_t> tokenize(const Vocabulary& vocab, std::string_view text, TokenizerWarnings& warnings) {
  std::string marked(kWordMarker);
  for (const char c : text) {
    if (c == ' ') {
      marked += kWordMarker;
    } else {
      marked.push_back(c);
    }
  }
  std::vector<std::int32_t> out;
  const std::string_view all(marked);
  for (std::size_t start = 0; start < all.size();) {
    // The search starts after the word's own marker; from start itself it would find that marker
    // again and the loop would not advance. Two spaces in a row therefore give a word that is just
    // a marker.
    std::size_t end = all.find(kWordMarker, start + kWordMarker.size());
    if (end == std::string_view::npos) end = all.size();
    segment(vocab, all.substr(start, end - start), out, warnings);
    start = end;
  }
  return out;
}

std::string detokenize(const Vocabulary& vocab, std::span<const std::int32_t> ids, std::size_t first,
                       std::size_t last) {
  std::string out;
  std::string pending;
  for (std::size_t i = first; i < last; ++i) {
    const std::string& piece = vocab.pieces[static_cast<std::size_t>(ids[i])];
    // Byte pieces are gathered unchanged, so a character spread over several of them comes back
    // whole.
    if (const auto byte = byte_piece_value(piece)) {
      pending.push_back(static_cast<char>(*byte));
      continue;
    }
    out += pending;
    pending.clear();
    std::string text;
    for (std::size_t at = 0; at < piece.size();) {
      if (std::string_view(piece).substr(at, kWordMarker.size()) == kWordMarker) {
        text.push_back(' ');
        at += kWordMarker.size();
      } else {
        text.push_back(piece[at++]);
      }
    }
    // Drops the space made by the first word marker, also when the range begins in the middle of
    // ids.
    if (i == first && !text.empty() && text.front() == ' ') text.erase(0, 1);
    out += text;
  }
  return out + pending;
}

}  // namespace qv::voice_native_sys::qvtts
