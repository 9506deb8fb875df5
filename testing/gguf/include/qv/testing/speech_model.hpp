// qv/testing/speech_model.hpp - synthetic speech-model and voices files for tests and benchmarks.
//
// A model file has every "qvtts." hyperparameter, the text settings, the generation defaults,
// a vocabulary and every "latent_lm." and "codec." tensor the engine loads, with random but
// well-scaled values drawn from a seed (each tensor from the seed and its own name, so one
// tensor's values do not depend on the others). Nothing is a real model: the files only have
// the real layout. Variants: micro_model (tiny, fast, deterministic), quant_model (Q8_0, Q4_K
// and Q6_K matrices inside the transformer), geometry_model (24 kHz codec with ratios 8, 6, 5,
// 4) and bench_model (real-size widths, about 140 MB at Q8_0).
// Lives on: the calling thread (pure functions writing files).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qv/testing/gguf_writer.hpp"
#include "qv/voice_native_sys/types.hpp"

namespace qv::testing {

using voice_native_sys::DType;

// Which numeric type each kind of tensor is stored in.
struct TensorTypes {
  DType embedding = DType::F32;        // latent_lm.conditioner.embed.weight
  DType lm_attention = DType::F32;     // LatentLM self_attn in/out projections
  DType lm_feed_forward = DType::F32;  // LatentLM linear1/linear2
  DType lm_projection = DType::F32;    // LatentLM input_linear and speaker_proj_weight
  DType flow = DType::F32;             // flow head matrices
  DType codec_matrix = DType::F32;     // Codec transformers and quantizer output projection
  DType conv = DType::F16;             // every convolution and transposed-convolution kernel
  DType vector = DType::F32;           // norms, biases, scales, frequencies, means, BOS rows
};

enum class TensorRole {
  Embedding,
  LmAttention,
  LmFeedForward,
  LmProjection,
  Flow,
  CodecMatrix,
  Conv,
  Vector
};

// How a tensor's values are drawn.
enum class TensorInit {
  Matrix,    // uniform with variance gain^2 / fan_in
  NearOne,   // 1 plus a small spread (norm weights, standard deviations)
  Small,     // uniform in +-gain (biases, means, BOS rows)
  Constant,  // every value equals gain
  Freqs,     // exp(-ln(10000) * i / n): sinusoidal time-embedding frequencies
};

struct TensorSpec {
  std::string name;
  std::vector<std::int64_t> ne;  // fastest first
  TensorRole role;
  TensorInit init;
  float gain;
  std::int64_t fan_in;  // for TensorInit::Matrix
};

struct ModelOptions {
  std::uint64_t seed = 1;
  std::uint32_t alignment = 32;

  // LatentLM and its flow head.
  std::uint32_t dim = 32;
  std::uint32_t n_layers = 2;
  std::uint32_t n_heads = 2;
  std::uint32_t ffn_dim = 64;
  std::uint32_t ldim = 16;
  std::uint32_t n_bins = 8;
  float max_period = 10000.0f;
  bool bos_before_voice = true;
  std::uint32_t head_dim = 32;
  std::uint32_t head_depth = 2;
  std::uint32_t n_time_conds = 2;
  std::uint32_t time_freqs = 16;  // length of each ".freqs" vector; the embedder input is twice it

  // Codec.
  std::uint32_t sample_rate = 800;
  float frame_rate = 12.5f;
  std::vector<std::int32_t> ratios{4, 4};
  std::uint32_t codec_dimension = 16;  // encoder output channels; equals tfm_dim
  std::uint32_t n_filters = 4;
  std::uint32_t n_residual_layers = 1;
  std::uint32_t kernel_size = 7;
  std::uint32_t residual_kernel_size = 3;
  std::uint32_t last_kernel_size = 3;
  std::uint32_t dilation_base = 2;
  std::uint32_t compress = 2;
  std::uint32_t inner_dim = 16;
  std::uint32_t outer_dim = 16;
  std::uint32_t tfm_dim = 16;
  std::uint32_t tfm_layers = 1;
  std::uint32_t tfm_heads = 2;
  std::uint32_t tfm_ffn_dim = 32;
  std::uint32_t tfm_context = 8;
  float tfm_max_period = 10000.0f;
  // Kernel size of the second convolution of every decoder residual unit (1 in a sound model).
  std::uint32_t decoder_residual_second_kernel = 1;
  // Gain of the decoder's last convolution kernel, which sets how loud the model sounds.
  float output_gain = 1.0f;

  // Text settings and generation defaults.
  bool pad_with_spaces = false;
  bool remove_semicolons = false;
  bool append_terminal_punctuation = true;
  bool capitalize_first_letter = false;
  std::vector<std::string> replace_from;         // written only when not empty
  std::vector<std::string> replace_to;           // written only when not empty
  std::optional<std::int32_t> frames_after_eos;  // written only when set
  float temperature = 0.0f;

  // Vocabulary; empty tokens means default_vocabulary(). Scores are written as given.
  std::vector<std::string> tokens;
  std::vector<float> scores;

  // Bias of the end-of-speech head: +20 fires at the first frame allowed, -20 never fires.
  float eos_bias = -20.0f;

  TensorTypes types;
  std::map<std::string, DType> type_overrides;  // per tensor name
  std::vector<std::string> omit_keys;
  std::vector<std::string> omit_tensors;
  // Called after the model's own keys and tensors are added, to add more (or odd) entries.
  std::function<void(GgufWriter&)> extra;
};

struct Vocabulary {
  std::vector<std::string> tokens;
  std::vector<float> scores;
};

// "<unk>", "<s>", "</s>", "<pad>", the 256 byte pieces "<0x00>".."<0xFF>", the word marker,
// ASCII letters, digits and punctuation, and a few whole words with the marker in front.
[[nodiscard]] Vocabulary default_vocabulary();

[[nodiscard]] ModelOptions micro_model(std::uint64_t seed = 1);
[[nodiscard]] ModelOptions quant_model(std::uint64_t seed = 1);
[[nodiscard]] ModelOptions geometry_model(std::uint64_t seed = 1);
[[nodiscard]] ModelOptions bench_model(std::uint64_t seed = 1);

// Every tensor the options describe, in file order (omit_tensors not applied).
[[nodiscard]] std::vector<TensorSpec> model_tensor_specs(const ModelOptions& options);
// The stored type of a tensor under these options (override, else its role's type).
[[nodiscard]] DType stored_type(const ModelOptions& options, const TensorSpec& tensor);
// The float values a tensor is drawn with, before conversion to its stored type.
[[nodiscard]] std::vector<float> tensor_values(std::uint64_t seed, const TensorSpec& tensor);

// Writes the model file. Fails (with a reason) when a tensor's first size is not a whole
// number of blocks of its stored type, or when the file cannot be written.
[[nodiscard]] std::expected<void, std::string> write_model(const std::filesystem::path& path,
                                                           const ModelOptions& options);

struct VoiceSpec {
  std::string name;
  std::uint32_t n_frames = 4;
  DType type = DType::F32;  // type of both tensors of the voice
};

struct VoicesOptions {
  std::uint64_t seed = 1;
  std::uint32_t dim = 32;      // must equal the model's "qvtts.flow.dim" to match it
  std::uint32_t n_layers = 2;  // must equal the model's "qvtts.flow.n_layers"
  std::vector<VoiceSpec> voices{{"alba", 4, DType::F32}};
};

// The keys (or values) of a voice: n_layers x n_frames x dim floats, layer by layer, frame by
// frame, exactly as write_voices stores them.
[[nodiscard]] std::vector<float> voice_values(const VoicesOptions& options, const VoiceSpec& voice,
                                              bool values);

// Writes a voices file: per voice N the tensors "N.k" and "N.v" of shape (dim, n_frames, n_layers).
[[nodiscard]] std::expected<void, std::string> write_voices(const std::filesystem::path& path,
                                                            const VoicesOptions& options);

}  // namespace qv::testing
