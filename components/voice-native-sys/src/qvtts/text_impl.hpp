// qv/voice_native_sys/qvtts/text_impl.hpp - text as the model reads it: lenient UTF-8 to code
// points and back, the engine's whitespace set, and the preparation steps switched on by the
// model's text settings.
// Lives on: the synthesis thread (pure functions).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qvtts/model_file_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Never fails: a byte that starts no sequence is the code point of its value, continuation bytes
// are taken as they are, and a sequence cut off by the end uses the bytes that are there.
[[nodiscard]] std::u32string decode_utf8(std::string_view text);
[[nodiscard]] std::string encode_utf8(std::u32string_view text);

[[nodiscard]] bool is_space(char32_t c);
[[nodiscard]] std::u32string strip(std::u32string_view text);
[[nodiscard]] std::vector<std::u32string> split_words(std::u32string_view text);
[[nodiscard]] std::string strip_utf8(std::string_view text);

struct PreparedText {
  bool ok = false;
  std::string text;
  int word_class = 3;  // 3 for fewer than five words, else 1
};

[[nodiscard]] PreparedText prepare_text(const Hparams& settings, std::string_view text);

}  // namespace qv::voice_native_sys::qvtts
