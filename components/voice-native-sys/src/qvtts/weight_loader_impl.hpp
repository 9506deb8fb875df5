// qv/voice_native_sys/qvtts/weight_loader_impl.hpp - registers weight tensors of a model file
// with their kept numeric type and checked shape, ready for one upload.
// Lives on: the thread running qvt_init.
// Errors: LoadFailure with the engine's text.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "qvtts/weights_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// An expected shape, fastest dimension first; kAny accepts any extent there.
inline constexpr std::int64_t kAny = -1;
using Want = std::initializer_list<std::int64_t>;

enum class Presence { Required, Optional };

class WeightLoader {
 public:
  WeightLoader(ModelWeights& weights, const GgufFile& file);

  // In the file's type and shape (quantized types included).
  Tensor* as_stored(const std::string& name, Want want, Presence presence = Presence::Required);
  // As stored, for weights that only products read: the backend may keep them in a layout of its
  // own (Backend::matrix_set).
  Tensor* matrix(const std::string& name, Want want);
  // F16 and BF16 widened to F32; other types kept after a warning.
  Tensor* f32(const std::string& name, Want want, Presence presence = Presence::Required);
  // Kernel prefix + ".weight" as F16 [k, c_in, c_out], optional bias prefix + ".bias".
  ConvRecord conv(const std::string& prefix, int stride, int dilation, bool with_bias, Want want);
  // A decoder stage's transposed convolution, stored [k, c_out, c_in], repacked to F32
  // [c_in, k * c_out] so that one matrix product gives the columns of a frame.
  ConvRecord conv_transpose(const std::string& prefix, int stride, std::int64_t c_in);
  TransformerLayerWeights transformer_layer(const std::string& prefix, std::int64_t dim, std::int64_t ffn_dim,
                                            bool layer_scales);
  ResidualUnit residual_unit(const std::string& prefix, int dilation, std::int64_t channels);

 private:
  const TensorInfo* lookup(const std::string& name, Presence presence, const char* not_found_format);
  Tensor* describe(const TensorInfo& info, DType type);
  void upload(Tensor* tensor, const void* source, std::size_t bytes);
  std::vector<std::uint8_t>& host_buffer(std::size_t bytes);

  ModelWeights& weights_;
  const GgufFile& file_;
};

}  // namespace qv::voice_native_sys::qvtts
