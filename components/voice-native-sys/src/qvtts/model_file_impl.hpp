// qv/voice_native_sys/qvtts/model_file_impl.hpp - a speech model's hyperparameters, frame
// geometry and vocabulary, read from its GGUF file.
//
// Every reader raises a LoadFailure (engine_log_impl.hpp) with the text the engine reports.
// Lives on: the thread running qvt_init; the records are immutable afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv/voice_native_sys/gguf_reader.hpp"

namespace qv::voice_native_sys::qvtts {

struct Hparams {
  std::uint32_t flow_dim = 0;
  std::uint32_t flow_n_layers = 0;
  std::uint32_t flow_n_heads = 0;
  std::uint32_t flow_ffn_dim = 0;
  float flow_max_period = 0.0f;
  std::uint32_t ldim = 0;
  std::uint32_t n_bins = 0;
  bool bos_before_voice = false;
  std::uint32_t head_dim = 0;
  std::uint32_t head_depth = 0;
  std::uint32_t n_time_conds = 0;
  std::uint32_t sample_rate = 0;
  float frame_rate = 0.0f;
  std::uint32_t codec_dimension = 0;
  std::uint32_t n_filters = 0;
  std::uint32_t n_residual_layers = 0;
  std::uint32_t kernel_size = 0;
  std::uint32_t residual_kernel_size = 0;
  std::uint32_t last_kernel_size = 0;
  std::uint32_t dilation_base = 0;
  std::uint32_t compress = 0;
  std::uint32_t inner_dim = 0;
  std::uint32_t outer_dim = 0;
  std::uint32_t tfm_dim = 0;
  std::uint32_t tfm_n_layers = 0;
  std::uint32_t tfm_n_heads = 0;
  std::uint32_t tfm_ffn_dim = 0;
  std::uint32_t tfm_context = 0;
  float tfm_max_period = 0.0f;
  std::vector<std::int32_t> ratios;
  bool pad_with_spaces = false;
  bool remove_semicolons = false;
  bool append_terminal_punctuation = false;
  bool capitalize_first_letter = false;
  std::vector<std::string> replace_from;
  std::vector<std::string> replace_to;
  std::int32_t frames_after_eos = -1;
  float temperature = 0.0f;

  // Derived frame geometry.
  std::int32_t hop = 0;                // product of the ratios
  std::int32_t downsample_stride = 0;  // samples per second / hop / frames per second, rounded
  std::int32_t samples_per_frame = 0;  // hop * downsample_stride
};

struct Vocabulary {
  std::vector<std::string> pieces;                          // by token id
  std::vector<float> scores;                                // by token id
  std::unordered_map<std::string, std::int32_t> piece_map;  // first id of each text
  std::array<std::int32_t, 256> byte_table{};               // -1 where no byte piece exists
  std::size_t longest_piece = 0;
  float unknown_score = -10.0f;
};

// Opens and maps a GGUF file, logging why it cannot (a truncated tensor with its byte range).
// Null after the failure was logged at level 3.
[[nodiscard]] std::optional<GgufFile> open_gguf_file(const char* path);

// Reads every hyperparameter in table order, derives the frame geometry and checks that the
// widths fit together.
[[nodiscard]] Hparams read_hparams(const GgufFile& file);
[[nodiscard]] Vocabulary read_vocabulary(const GgufFile& file);

// A whole F32, F16 or BF16 tensor as float32 host values.
[[nodiscard]] std::vector<float> load_host_tensor(const GgufFile& file, std::string_view name);

// The token of a byte piece "<0xHH>" (six bytes, one or two hexadecimal digits), if it is one.
[[nodiscard]] std::optional<std::uint8_t> byte_piece_value(std::string_view piece);

}  // namespace qv::voice_native_sys::qvtts
