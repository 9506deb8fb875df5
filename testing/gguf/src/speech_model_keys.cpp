// qv/testing/speech_model_keys.cpp - the key/value section of a synthetic speech model and its
// default vocabulary.
#include <algorithm>
#include <cstdio>

#include "speech_model_impl.hpp"

namespace qv::testing {
namespace {

// Writes the key/value section from ModelOptions and supplies a small vocabulary when the options
// name no tokens. add_model_keys() sends each key through KeyWriter, which drops the names listed
// in omit_keys and passes the rest to the GgufWriter. The order of the calls is the order of the
// keys in the file. KeyWriter holds only references, so the writer and the options must outlive
// it.
class KeyWriter {
 public:
  KeyWriter(GgufWriter& w, const ModelOptions& o) : w_(w), o_(o) {}

  // Matches the full key name exactly; an unknown name in omit_keys has no effect and raises no
  // error.
  [[nodiscard]] bool wanted(const std::string& key) const {
    return std::find(o_.omit_keys.begin(), o_.omit_keys.end(), key) == o_.omit_keys.end();
  }
  void u32(const std::string& key, std::uint32_t v) {
    if (wanted(key)) w_.add_u32(key, v);
  }
  void i32(const std::string& key, std::int32_t v) {
    if (wanted(key)) w_.add_i32(key, v);
  }
  void f32(const std::string& key, float v) {
    if (wanted(key)) w_.add_f32(key, v);
  }
  void boolean(const std::string& key, bool v) {
    if (wanted(key)) w_.add_bool(key, v);
  }
  void i32s(const std::string& key, const std::vector<std::int32_t>& v) {
    if (wanted(key)) w_.add_array_i32(key, v);
  }
  void strings(const std::string& key, const std::vector<std::string>& v) {
    if (wanted(key)) w_.add_array_string(key, v);
  }
  void f32s(const std::string& key, const std::vector<float>& v) {
    if (wanted(key)) w_.add_array_f32(key, v);
  }

 private:
  GgufWriter& w_;
  const ModelOptions& o_;
};

}  // namespace

// A token's id is its position, so reordering these blocks renumbers the pieces. Specials take 0
// to 3, bytes 4 to 259, the marker 260, letters 261 to 312, digits 313 to 322, punctuation 323 to
// 331 and words 332 to 338, 339 in total.
Vocabulary default_vocabulary() {
  Vocabulary v;
  auto add = [&v](std::string piece, float score) {
    v.tokens.push_back(std::move(piece));
    v.scores.push_back(score);
  };
  for (const char* special : {"<unk>", "<s>", "</s>", "<pad>"}) add(special, 0.0f);
  for (int b = 0; b < 256; ++b) {
    // Each piece is six characters plus the terminator, which fits in eight. Byte 0x41 gets id 4 +
    // 65 = 69.
    char text[8];
    std::snprintf(text, sizeof text, "<0x%02X>", b);
    add(text, 0.0f);
  }
  const std::string marker = "\xE2\x96\x81";
  add(marker, -2.0f);
  for (char c = 'a'; c <= 'z'; ++c) add(std::string(1, c), -3.0f);
  for (char c = 'A'; c <= 'Z'; ++c) add(std::string(1, c), -3.5f);
  for (char c = '0'; c <= '9'; ++c) add(std::string(1, c), -3.5f);
  for (const char* p : {".", "!", "?", ",", ";", ":", "'", "-", "..."}) add(p, -2.5f);
  // Whole words exist only with the marker in front. Where scores are summed, marked "hello" costs
  // -1, against -2 + 5 * -3 = -17 for the marker and single letters.
  for (const char* w : {"hello", "world", "the", "is", "a", "hola", "mundo"}) {
    add(marker + w, -1.0f);
  }
  return v;
}

void add_model_keys(GgufWriter& writer, const ModelOptions& o) {
  KeyWriter k(writer, o);
  k.u32("qvtts.flow.dim", o.dim);
  k.u32("qvtts.flow.n_layers", o.n_layers);
  k.u32("qvtts.flow.n_heads", o.n_heads);
  k.u32("qvtts.flow.ffn_dim", o.ffn_dim);
  k.f32("qvtts.flow.max_period", o.max_period);
  k.u32("qvtts.flow.ldim", o.ldim);
  k.u32("qvtts.flow.n_bins", o.n_bins);
  k.boolean("qvtts.flow.bos_before_voice", o.bos_before_voice);
  k.u32("qvtts.head.dim", o.head_dim);
  k.u32("qvtts.head.depth", o.head_depth);
  k.u32("qvtts.head.n_time_conds", o.n_time_conds);
  k.u32("qvtts.codec.sample_rate", o.sample_rate);
  k.f32("qvtts.codec.frame_rate", o.frame_rate);
  k.u32("qvtts.codec.dimension", o.codec_dimension);
  k.u32("qvtts.codec.n_filters", o.n_filters);
  k.u32("qvtts.codec.n_residual_layers", o.n_residual_layers);
  k.u32("qvtts.codec.kernel_size", o.kernel_size);
  k.u32("qvtts.codec.residual_kernel_size", o.residual_kernel_size);
  k.u32("qvtts.codec.last_kernel_size", o.last_kernel_size);
  k.u32("qvtts.codec.dilation_base", o.dilation_base);
  k.u32("qvtts.codec.compress", o.compress);
  k.u32("qvtts.codec.inner_dim", o.inner_dim);
  k.u32("qvtts.codec.outer_dim", o.outer_dim);
  k.u32("qvtts.codec.tfm.dim", o.tfm_dim);
  k.u32("qvtts.codec.tfm.n_layers", o.tfm_layers);
  k.u32("qvtts.codec.tfm.n_heads", o.tfm_heads);
  k.u32("qvtts.codec.tfm.ffn_dim", o.tfm_ffn_dim);
  k.u32("qvtts.codec.tfm.context", o.tfm_context);
  k.f32("qvtts.codec.tfm.max_period", o.tfm_max_period);
  k.i32s("qvtts.codec.ratios", o.ratios);
  k.boolean("qvtts.text.pad_with_spaces", o.pad_with_spaces);
  k.boolean("qvtts.text.remove_semicolons", o.remove_semicolons);
  k.boolean("qvtts.text.append_terminal_punctuation", o.append_terminal_punctuation);
  k.boolean("qvtts.text.capitalize_first_letter", o.capitalize_first_letter);
  // An empty list leaves its key out instead of writing an empty array. The two lists are tested
  // separately and their lengths are not compared.
  if (!o.replace_from.empty()) k.strings("qvtts.text.replace_from", o.replace_from);
  if (!o.replace_to.empty()) k.strings("qvtts.text.replace_to", o.replace_to);
  if (o.frames_after_eos) k.i32("qvtts.gen.frames_after_eos", *o.frames_after_eos);
  k.f32("qvtts.gen.temperature", o.temperature);
  // Own tokens bring their own scores, written as given without a length check. Scores set without
  // tokens are ignored.
  if (o.tokens.empty()) {
    const Vocabulary v = default_vocabulary();
    k.strings("tokenizer.ggml.tokens", v.tokens);
    k.f32s("tokenizer.ggml.scores", v.scores);
  } else {
    k.strings("tokenizer.ggml.tokens", o.tokens);
    k.f32s("tokenizer.ggml.scores", o.scores);
  }
}

}  // namespace qv::testing
