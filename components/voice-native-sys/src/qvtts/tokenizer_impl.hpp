// qv/voice_native_sys/qvtts/tokenizer_impl.hpp - the unigram tokenizer (best-scoring
// segmentation of each word, byte fallback), its inverse, break finding and chunking.
// Lives on: the synthesis thread; reads only the immutable vocabulary.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qvtts/model_file_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Set once a byte without a byte piece was skipped, so that the warning is logged once.
struct TokenizerWarnings {
  bool missing_byte_piece = false;
};

[[nodiscard]] std::vector<std::int32_t> tokenize(const Vocabulary& vocab, std::string_view text,
                                                 TokenizerWarnings& warnings);
[[nodiscard]] std::string detokenize(const Vocabulary& vocab, std::span<const std::int32_t> ids, std::size_t first,
                                     std::size_t last);

// 0, every index where a new sentence (or clause) starts, then ids.size().
[[nodiscard]] std::vector<std::size_t> find_breaks(const Vocabulary& vocab, std::span<const std::int32_t> ids,
                                                   std::span<const std::int32_t> break_ids, bool sentence_mode);

// The ids that end a sentence (".", "!", "...", "?") or, with `clause`, a clause (",", ";", ":").
[[nodiscard]] std::vector<std::int32_t> break_ids(const Vocabulary& vocab, bool clause, TokenizerWarnings& warnings);

// Stripped chunk texts of at most `max_chunk_tokens` tokens each, unless one sentence or clause
// alone is longer; empty when nothing is left of the text after preparation.
[[nodiscard]] std::vector<std::string> split_into_chunks(const Hparams& settings, const Vocabulary& vocab,
                                                         std::string_view text, int max_chunk_tokens,
                                                         TokenizerWarnings& warnings);

}  // namespace qv::voice_native_sys::qvtts
