// qv/voice_native_sys/qvtts/model_file.cpp - opening a model file and reading its
// hyperparameters and vocabulary.
#include <algorithm>
#include <cmath>
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/engine_log_impl.hpp"
#include "qvtts/model_file_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Reads keys one by one and turns a missing key or one of another type into a load failure.
class KeyReader {
 public:
  explicit KeyReader(const GgufFile& file) : file_(file) {}

  std::uint32_t u32(const char* key) const { return take(key, ValueType::U32, file_.get_u32(key)); }
  std::int32_t i32(const char* key) const { return take(key, ValueType::I32, file_.get_i32(key)); }
  float f32(const char* key) const { return take(key, ValueType::F32, file_.get_f32(key)); }
  bool boolean(const char* key) const { return take(key, ValueType::Bool, file_.get_bool(key)); }

  bool has(const char* key) const { return file_.find_key(key).has_value(); }

  // An array of `element` type; missing keys fail unless `optional`.
  void check_array(const char* key, ValueType element) const {
    const auto info = file_.array_info(key);
    if (!info) wrong_type(key, "array");
    if (info->element_type != element) {
      qvt_throw("[Model] GGUF key %s holds an array of %s, expected an array of %s", key,
                std::string(value_type_name(info->element_type)).c_str(),
                std::string(value_type_name(element)).c_str());
    }
  }

  std::vector<std::string> strings(const char* key) const {
    // A missing key counts as an empty list, but a key of another type still fails the load.
    if (!has(key)) return {};
    check_array(key, ValueType::String);
    // check_array has already confirmed the type, so the result is used without a test. The
    // strings are copied because the hyperparameters outlive the file.
    const auto values = file_.get_array_string(key);
    return {values->begin(), values->end()};
  }

  [[noreturn]] void wrong_type(const char* key, const char* expected) const {
    const auto type = file_.key_type(key);
    qvt_throw("[Model] GGUF key %s has type %s, expected %s", key,
              std::string(value_type_name(type.value_or(ValueType::U8))).c_str(), expected);
  }

 private:
  // Unwraps a lookup or ends the load. A missing key gets its own message; any other error is
  // reported as a wrong type, naming the type found and the one expected.
  template <class T>
  T take(const char* key, ValueType type, const std::expected<T, Error>& value) const {
    if (value) return *value;
    if (value.error().code == Code::MissingKey) qvt_throw("[Model] missing GGUF key %s", key);
    wrong_type(key, std::string(value_type_name(type)).c_str());
  }

  // Only a reference, so the file must outlive the reader.
  const GgufFile& file_;
};

void derive_geometry(Hparams& hp) {
  // The product is at most 1000000 before each multiplication, so in 64 bits even the largest
  // ratio can't overflow it before the limit is tested.
  std::int64_t hop = 1;
  for (const std::int32_t ratio : hp.ratios) {
    if (ratio < 1) qvt_throw("[Model] qvtts.codec.ratios holds %d; every ratio must be 1 or more", ratio);
    hop *= ratio;
    if (hop > 1'000'000) qvt_throw("[Model] qvtts.codec.ratios multiply to more than 1000000");
  }
  hp.hop = static_cast<std::int32_t>(hop);
  // Codec steps per speech frame. For example, 24000 Hz with a hop of 960 gives 25 steps a second;
  // at 12.5 frames a second the stride is 2 and a frame holds 1920 samples.
  const float stride = (static_cast<float>(hp.sample_rate) / static_cast<float>(hp.hop)) / hp.frame_rate;
  // Written as a negated comparison so that NaN fails as well. A frame rate of 0 gives infinity or
  // NaN and ends here, and anything below 0.5 would round to a stride of 0.
  if (!(stride >= 0.5f) || !std::isfinite(stride) || stride > 1'000'000.0f) {
    qvt_throw("[Model] sample rate %u and frame rate %.3f give no whole downsample stride", hp.sample_rate,
              static_cast<double>(hp.frame_rate));
  }
  hp.downsample_stride = static_cast<std::int32_t>(std::lround(stride));
  hp.samples_per_frame = hp.hop * hp.downsample_stride;
}

void check_heads(const char* dim_key, std::uint32_t dim, const char* heads_key, std::uint32_t heads) {
  // The zero test comes first because the remainder would otherwise divide by zero.
  if (heads == 0 || dim % heads != 0) {
    qvt_throw("[Model] %s %u is not a multiple of %s %u", dim_key, dim, heads_key, heads);
  }
  // Rotary embedding turns values in pairs: 512 over 8 heads gives a width of 64 and passes, 12
  // over 4 gives 3 and fails.
  if ((dim / heads) % 2 != 0) {
    qvt_throw("[Model] %s / %s = %u is odd; rotary embedding needs an even head width", dim_key, heads_key,
              dim / heads);
  }
}

void check_widths(const Hparams& hp) {
  check_heads("qvtts.flow.dim", hp.flow_dim, "qvtts.flow.n_heads", hp.flow_n_heads);
  check_heads("qvtts.codec.tfm.dim", hp.tfm_dim, "qvtts.codec.tfm.n_heads", hp.tfm_n_heads);
  if (hp.outer_dim != hp.tfm_dim) {
    qvt_throw("[Model] qvtts.codec.outer_dim %u differs from qvtts.codec.tfm.dim %u", hp.outer_dim, hp.tfm_dim);
  }
  if (hp.ldim < 16) {
    qvt_throw("[Model] qvtts.flow.ldim %u is below 16; the noise generator draws 16 values at a time", hp.ldim);
  }
}

}  // namespace

std::optional<GgufFile> open_gguf_file(const char* path) {
  auto file = GgufFile::open(path);
  if (!file) {
    const Error& e = file.error();
    // This error carries the tensor's name and byte range, which go into the message.
    if (e.code == Code::TensorOutOfBounds) {
      qvt_log(QVT_LOG_ERROR,
              "[GGUF] FATAL: '%s' is truncated or corrupt.\n       tensor '%s' needs bytes [%zu..%zu) but file is only "
              "%zu bytes.\n       Re-download the file and verify its size or checksum.",
              path, e.subject.c_str(), static_cast<std::size_t>(e.begin), static_cast<std::size_t>(e.end),
              static_cast<std::size_t>(e.limit));
    } else if (e.code == Code::Io) {
      qvt_log(QVT_LOG_ERROR, "[GGUF] Cannot open %s", path);
    } else {
      qvt_log(QVT_LOG_ERROR, "[GGUF] Failed to parse %s", path);
    }
    // The detailed reason is already logged; build_context adds a general load failure of its own.
    return std::nullopt;
  }
  qvt_log(QVT_LOG_INFO, "[GGUF] %s: %lld tensors, data at offset %zu", path,
          static_cast<long long>(file->tensors().size()), file->data_offset());
  return std::move(*file);
}

Hparams read_hparams(const GgufFile& file) {
  const KeyReader r(file);
  Hparams hp;
  hp.flow_dim = r.u32("qvtts.flow.dim");
  hp.flow_n_layers = r.u32("qvtts.flow.n_layers");
  hp.flow_n_heads = r.u32("qvtts.flow.n_heads");
  hp.flow_ffn_dim = r.u32("qvtts.flow.ffn_dim");
  hp.flow_max_period = r.f32("qvtts.flow.max_period");
  hp.ldim = r.u32("qvtts.flow.ldim");
  hp.n_bins = r.u32("qvtts.flow.n_bins");
  hp.bos_before_voice = r.boolean("qvtts.flow.bos_before_voice");
  hp.head_dim = r.u32("qvtts.head.dim");
  hp.head_depth = r.u32("qvtts.head.depth");
  hp.n_time_conds = r.u32("qvtts.head.n_time_conds");
  hp.sample_rate = r.u32("qvtts.codec.sample_rate");
  hp.frame_rate = r.f32("qvtts.codec.frame_rate");
  hp.codec_dimension = r.u32("qvtts.codec.dimension");
  hp.n_filters = r.u32("qvtts.codec.n_filters");
  hp.n_residual_layers = r.u32("qvtts.codec.n_residual_layers");
  hp.kernel_size = r.u32("qvtts.codec.kernel_size");
  hp.residual_kernel_size = r.u32("qvtts.codec.residual_kernel_size");
  hp.last_kernel_size = r.u32("qvtts.codec.last_kernel_size");
  hp.dilation_base = r.u32("qvtts.codec.dilation_base");
  hp.compress = r.u32("qvtts.codec.compress");
  hp.inner_dim = r.u32("qvtts.codec.inner_dim");
  hp.outer_dim = r.u32("qvtts.codec.outer_dim");
  hp.tfm_dim = r.u32("qvtts.codec.tfm.dim");
  hp.tfm_n_layers = r.u32("qvtts.codec.tfm.n_layers");
  hp.tfm_n_heads = r.u32("qvtts.codec.tfm.n_heads");
  hp.tfm_ffn_dim = r.u32("qvtts.codec.tfm.ffn_dim");
  hp.tfm_context = r.u32("qvtts.codec.tfm.context");
  hp.tfm_max_period = r.f32("qvtts.codec.tfm.max_period");
  // Tested before check_array so that an absent key is reported as missing and not as a wrong
  // type.
  if (!r.has("qvtts.codec.ratios")) qvt_throw("[Model] missing GGUF key qvtts.codec.ratios");
  r.check_array("qvtts.codec.ratios", ValueType::I32);
  hp.ratios = *file.get_array_i32("qvtts.codec.ratios");
  // An empty list would pass through derive_geometry as a hop of 1, so it is treated like a
  // missing key.
  if (hp.ratios.empty()) qvt_throw("[Model] missing GGUF key qvtts.codec.ratios");
  hp.pad_with_spaces = r.boolean("qvtts.text.pad_with_spaces");
  hp.remove_semicolons = r.boolean("qvtts.text.remove_semicolons");
  hp.append_terminal_punctuation = r.boolean("qvtts.text.append_terminal_punctuation");
  hp.capitalize_first_letter = r.boolean("qvtts.text.capitalize_first_letter");
  hp.replace_from = r.strings("qvtts.text.replace_from");
  hp.replace_to = r.strings("qvtts.text.replace_to");
  // The key is optional and -1 stands for its absence, but a key of another type still ends the
  // load.
  hp.frames_after_eos = r.has("qvtts.gen.frames_after_eos") ? r.i32("qvtts.gen.frames_after_eos") : -1;
  hp.temperature = r.f32("qvtts.gen.temperature");
  // Needs the ratios, sample rate and frame rate, so it can run only after they have been read.
  derive_geometry(hp);
  // Each entry to replace needs its counterpart. Two absent lists are both empty and pass.
  if (hp.replace_from.size() != hp.replace_to.size()) qvt_throw("[Model] replace_from and replace_to differ in size");
  check_widths(hp);
  return hp;
}

std::optional<std::uint8_t> byte_piece_value(std::string_view piece) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The accepted shape is six characters, as in "<0x41>", which gives 4 * 16 + 1 = 65. Anything
  // else is an ordinary piece.
  if (piece.size() != 6 || !piece.starts_with("<0x")) return std::nullopt;
  const int high = hex(piece[3]);
  if (high < 0) return std::nullopt;
  const int low = hex(piece[4]);
  // With an unreadable second digit the first one alone is the value: "<0x4g>" gives 4.
  if (low < 0) return static_cast<std::uint8_t>(high);
  return static_cast<std::uint8_t>(high * 16 + low);
}

Vocabulary read_vocabulary(const GgufFile& file) {
  // Checked ahead of the array types so that a file without a vocabulary gets a message of its
  // own.
  if (!file.find_key("tokenizer.ggml.tokens") || !file.find_key("tokenizer.ggml.scores")) {
    qvt_throw("[Tokenizer] vocabulary missing from GGUF");
  }
  const KeyReader r(file);
  r.check_array("tokenizer.ggml.tokens", ValueType::String);
  r.check_array("tokenizer.ggml.scores", ValueType::F32);
  const auto tokens = *file.get_array_string("tokenizer.ggml.tokens");
  const auto scores = *file.get_array_f32("tokenizer.ggml.scores");
  // Each token needs a score, since the loop reads both by the same index. Surplus scores are
  // ignored.
  if (scores.size() < tokens.size()) {
    qvt_throw("[Tokenizer] tokenizer.ggml.scores has %zu entries for %zu tokens", scores.size(), tokens.size());
  }
  Vocabulary v;
  // -1 marks a byte that has no piece of its own.
  v.byte_table.fill(-1);
  v.pieces.reserve(tokens.size());
  v.scores.reserve(tokens.size());
  // Starting at 0 means the lowest score is never taken as positive, even if all scores are.
  float lowest = 0.0f;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto id = static_cast<std::int32_t>(i);
    const std::string_view piece = tokens[i];
    // Every token is stored here, byte and control pieces included, so that the index equals the
    // token id.
    v.pieces.emplace_back(piece);
    v.scores.push_back(scores[i]);
    lowest = std::min(lowest, scores[i]);
    if (const auto byte = byte_piece_value(piece)) {
      // Byte pieces stay out of piece_map, so text that spells out "<0x41>" doesn't find this
      // token there. If two pieces name the same byte, the later id wins.
      v.byte_table[*byte] = id;
      continue;
    }
    // Control pieces are left out of the map as well, so that a lookup of input text can't yield
    // them.
    if (piece == "<unk>" || piece == "<pad>" || piece == "</s>" || piece == "<s>") continue;
    // For duplicate pieces the first id is kept. The longest length is in bytes and counts only
    // pieces in the map, so it bounds how long a match there can be.
    if (v.piece_map.emplace(std::string(piece), id).second) v.longest_piece = std::max(v.longest_piece, piece.size());
  }
  // Places an unknown piece 10 below the lowest known score: -12.5 leads to -22.5.
  v.unknown_score = lowest - 10.0f;
  return v;
}

std::vector<float> load_host_tensor(const GgufFile& file, std::string_view name) {
  const TensorInfo* info = file.find_tensor(name);
  // A string_view need not end in a null character, which the "%s" in the messages relies on.
  const std::string n(name);
  if (info == nullptr) qvt_throw("[Model] tensor '%s' not found", n.c_str());
  // Only these three floating-point types are converted; quantised and integer tensors end the
  // load.
  if (info->type != DType::F32 && info->type != DType::F16 && info->type != DType::BF16) {
    qvt_throw("[Model] tensor '%s' has unsupported host type %s", n.c_str(),
              std::string(type_traits(info->type)->name).c_str());
  }
  // The result is a flat list of floats in host memory, without the tensor's shape, and stays
  // valid after the file is closed.
  std::vector<float> out(static_cast<std::size_t>(info->n_elements));
  type_traits(info->type)->to_float(file.tensor_data(*info).data(), out.data(), info->n_elements);
  return out;
}

}  // namespace qv::voice_native_sys::qvtts
