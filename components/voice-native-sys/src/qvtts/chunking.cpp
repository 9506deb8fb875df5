// qv/voice_native_sys/qvtts/chunking.cpp - sentence and clause breaks found on token ids, and
// the packing of sentences (or the clauses of long ones) into chunks under a token budget.
#include <algorithm>
#include <array>
#include <span>

#include "qvtts/text_impl.hpp"
#include "qvtts/tokenizer_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Cuts text into chunks for synthesis by looking for punctuation in its token ids rather than in
// its characters. split_into_chunks tokenizes the prepared text, gets the ids that count as marks
// from break_ids and the cut positions from find_breaks, and turns each range back into text.
// Sentences over the budget are cut again at clause marks, and the resulting pieces are then
// joined greedily. The budget guides the cuts but is not a hard limit.
constexpr std::string_view kWordMarker = "\xE2\x96\x81";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "3." followed by "5": a decimal point, not the end of a sentence.
bool is_decimal_point(const Vocabulary& vocab, std::span<const std::int32_t> ids, std::size_t i) {
  // The whole prefix is turned into text because the digit and the point may sit in different
  // tokens.
  const std::string before = detokenize(vocab, ids, 0, i);
  if (before.size() < 2 || before.back() != '.' || !is_digit(before[before.size() - 2])) return false;
  const std::string after = detokenize(vocab, ids, i, ids.size());
  return !after.empty() && is_digit(after.front());
}

struct Piece {
  std::size_t count;
  std::string text;
};

}  // namespace

// Cuts before the first token that follows a run of marks, so "?!" stays with its sentence. The
// result starts with 0 and ends with ids.size(), and neighbours delimit one range: for word, mark,
// mark, word it is {0, 3, 4}. A mark at the very end adds no extra cut.
std::vector<std::size_t> find_breaks(const Vocabulary& vocab, std::span<const std::int32_t> ids,
                                     std::span<const std::int32_t> break_ids, bool sentence_mode) {
  std::vector<std::size_t> breaks{0};
  bool previous = false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const bool current = std::find(break_ids.begin(), break_ids.end(), ids[i]) != break_ids.end();
    if (previous && !current && !(sentence_mode && is_decimal_point(vocab, ids, i))) breaks.push_back(i);
    previous = current;
  }
  breaks.push_back(ids.size());
  return breaks;
}

std::vector<std::int32_t> break_ids(const Vocabulary& vocab, bool clause, TokenizerWarnings& warnings) {
  const std::string_view marks = clause ? ",;:" : ".!...?";
  std::vector<std::int32_t> ids = tokenize(vocab, marks, warnings);
  // The leading word marker is not a break; a piece such as "▁." that took the first mark is.
  const auto marker = vocab.piece_map.find(std::string(kWordMarker));
  if (!ids.empty() && marker != vocab.piece_map.end() && ids.front() == marker->second) ids.erase(ids.begin());
  static constexpr std::array<const char*, 3> kClauseMarks{",", ";", ":"};
  static constexpr std::array<const char*, 4> kSentenceMarks{".", "!", "...", "?"};
  const std::span<const char* const> own = clause ? std::span<const char* const>(kClauseMarks) : kSentenceMarks;
  // Tokenized in a row, the marks may merge into other pieces, so each mark's own piece is looked
  // up too and added if absent.
  for (const char* p : own) {
    const auto found = vocab.piece_map.find(p);
    if (found != vocab.piece_map.end() && std::find(ids.begin(), ids.end(), found->second) == ids.end()) {
      ids.push_back(found->second);
    }
  }
  return ids;
}

std::vector<std::string> split_into_chunks(const Hparams& settings, const Vocabulary& vocab, std::string_view text,
                                           int max_chunk_tokens, TokenizerWarnings& warnings) {
  const PreparedText prepared = prepare_text(settings, text);
  if (!prepared.ok) return {};
  const std::vector<std::int32_t> ids = tokenize(vocab, strip_utf8(prepared.text), warnings);
  const std::vector<std::int32_t> sentence_ids = break_ids(vocab, false, warnings);
  const std::vector<std::int32_t> clause_ids = break_ids(vocab, true, warnings);
  const auto budget = static_cast<std::size_t>(max_chunk_tokens);
  std::vector<Piece> pieces;
  const auto sentences = find_breaks(vocab, ids, sentence_ids, true);
  for (std::size_t s = 0; s + 1 < sentences.size(); ++s) {
    const std::size_t count = sentences[s + 1] - sentences[s];
    std::string sentence = detokenize(vocab, ids, sentences[s], sentences[s + 1]);
    if (count <= budget) {
      pieces.push_back({count, std::move(sentence)});
      continue;
    }
    // The sentence is tokenized afresh, so the clause cuts index `inner` and not `ids`, and the
    // piece counts below come from it as well.
    const std::vector<std::int32_t> inner = tokenize(vocab, strip_utf8(sentence), warnings);
    const auto clauses = find_breaks(vocab, inner, clause_ids, false);
    // Only the start and end were found, so there is no clause to cut at and the sentence stays
    // whole although it exceeds the budget.
    if (clauses.size() <= 2) {
      pieces.push_back({count, std::move(sentence)});
      continue;
    }
    for (std::size_t c = 0; c + 1 < clauses.size(); ++c) {
      pieces.push_back({clauses[c + 1] - clauses[c], detokenize(vocab, inner, clauses[c], clauses[c + 1])});
    }
  }
  std::vector<std::string> chunks;
  std::string current;
  std::size_t sum = 0;
  // With a budget of 50, pieces of 20, 25 and 10 tokens give one chunk of 45 and a second of 10,
  // since 55 would be too many. A piece that is over the budget by itself is still taken whole as
  // the start of a chunk.
  for (Piece& p : pieces) {
    if (current.empty()) {
      current = std::move(p.text);
      sum = p.count;
    } else if (sum + p.count > budget) {
      chunks.push_back(strip_utf8(current));
      current = std::move(p.text);
      sum = p.count;
    } else {
      current += ' ';
      current += p.text;
      sum += p.count;
    }
  }
  if (!current.empty()) chunks.push_back(strip_utf8(current));
  return chunks;
}

}  // namespace qv::voice_native_sys::qvtts
