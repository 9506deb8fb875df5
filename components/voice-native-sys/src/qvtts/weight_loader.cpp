// qv/voice_native_sys/qvtts/weight_loader.cpp - registration of weight tensors: lookup, shape
// check, type conversion on the host, pending upload.
#include <fmt/format.h>

#include <cstring>
#include <string>

#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/engine_log_impl.hpp"
#include "qvtts/weight_loader_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Prints the first dims extents, with * for kAny: {kAny, 512, 1, 1} with dims 2 becomes "*, 512".
std::string shape_text(const std::array<std::int64_t, 4>& ne, int dims) {
  std::string out;
  for (int i = 0; i < dims; ++i) {
    if (i > 0) out += ", ";
    out += ne[static_cast<std::size_t>(i)] == kAny ? std::string("*") : std::to_string(ne[static_cast<std::size_t>(i)]);
  }
  return out;
}

// Extents left out of want count as 1, so {256} accepts a tensor of [256, 1, 1, 1] and refuses
// [256, 2, 1, 1].
void check_shape(const TensorInfo& info, Want want) {
  std::array<std::int64_t, 4> expected{1, 1, 1, 1};
  std::size_t i = 0;
  // want may hold at most 4 entries, the size of expected.
  for (const std::int64_t v : want) expected[i++] = v;
  for (std::size_t d = 0; d < 4; ++d) {
    if (expected[d] != kAny && expected[d] != info.ne[d]) {
      const std::string name(info.name);
      qvt_throw("[Model] tensor '%s' has shape [%s] but the model needs [%s]", name.c_str(),
                shape_text(info.ne, info.n_dims).c_str(), shape_text(expected, static_cast<int>(want.size())).c_str());
    }
  }
}

std::string type_name(DType type) { return std::string(type_traits(type)->name); }

}  // namespace

// Keeps references only: weights and file must outlive the loader, and the file must also stay
// open until the upload has run.
WeightLoader::WeightLoader(ModelWeights& weights, const GgufFile& file) : weights_(weights), file_(file) {}

// The format must contain one %s for the name. Null is returned only for an optional tensor; a
// required one that is absent throws.
const TensorInfo* WeightLoader::lookup(const std::string& name, Presence presence, const char* not_found_format) {
  const TensorInfo* info = file_.find_tensor(name);
  if (info == nullptr && presence == Presence::Required) qvt_throw(not_found_format, name.c_str());
  return info;
}

// Creates the tensor without data. The shape is the file's, but type may differ from the stored
// one when the caller converts, in which case the caller must queue converted bytes.
Tensor* WeightLoader::describe(const TensorInfo& info, DType type) {
  Tensor* t = weights_.ctx->new_tensor(type, 4, info.ne.data());
  if (t == nullptr) qvt_throw("[GGUF] tensor '%s' not in meta context", std::string(info.name).c_str());
  set_name(*t, info.name);
  return t;
}

// Queues the address, not the bytes. source must therefore stay valid until upload_all, which
// means file data or a host_buffer, not a local vector.
void WeightLoader::upload(Tensor* tensor, const void* source, std::size_t bytes) {
  weights_.uploads.push_back({tensor, source, bytes});
}

// The buffer belongs to the weights, so converted data survives the method that made it;
// upload_all drops it after the last copy. Finish using the reference before asking for another
// buffer.
std::vector<std::uint8_t>& WeightLoader::host_buffer(std::size_t bytes) {
  return weights_.host_buffers.emplace_back(bytes);
}

Tensor* WeightLoader::as_stored(const std::string& name, Want want, Presence presence) {
  const TensorInfo* info = lookup(name, presence, "[GGUF] tensor '%s' not found");
  if (info == nullptr) return nullptr;
  check_shape(*info, want);
  Tensor* t = describe(*info, info->type);
  // No host copy is made: the upload reads directly from the file's data.
  upload(t, file_.tensor_data(*info).data(), info->n_bytes);
  return t;
}

Tensor* WeightLoader::matrix(const std::string& name, Want want) {
  Tensor* t = as_stored(name, want);
  // as_stored has just queued this tensor, so back() is its upload. That relies on the tensor
  // being required: an absent one throws instead of returning without queueing.
  weights_.uploads.back().matrix = true;
  return t;
}

Tensor* WeightLoader::f32(const std::string& name, Want want, Presence presence) {
  const TensorInfo* info = lookup(name, presence, "[GGUF] tensor '%s' not found (f32 load)");
  if (info == nullptr) return nullptr;
  check_shape(*info, want);
  const void* stored = file_.tensor_data(*info).data();
  // Conversion goes into a buffer of 4 bytes per element, so 1000 half-precision values of 2000
  // bytes become 4000.
  if (info->type == DType::F16 || info->type == DType::BF16) {
    Tensor* t = describe(*info, DType::F32);
    auto& host = host_buffer(static_cast<std::size_t>(info->n_elements) * sizeof(float));
    type_traits(info->type)->to_float(stored, reinterpret_cast<float*>(host.data()), info->n_elements);
    upload(t, host.data(), host.size());
    return t;
  }
  if (info->type != DType::F32) {
    qvt_log(QVT_LOG_WARN, "[GGUF] WARNING: gf_load_tensor_f32 unsupported type %d for '%s', loading as-is",
            static_cast<int>(info->type), name.c_str());
  }
  // Reached by F32 and, after the warning, by other types; for those the tensor keeps its stored
  // type, so callers do not get F32 in every case.
  Tensor* t = describe(*info, info->type);
  upload(t, stored, info->n_bytes);
  return t;
}

ConvRecord WeightLoader::conv(const std::string& prefix, int stride, int dilation, bool with_bias, Want want) {
  const std::string name = prefix + ".weight";
  const TensorInfo* info = lookup(name, Presence::Required, "[GGUF] tensor '%s' not found (conv load)");
  check_shape(*info, want);
  ConvRecord c;
  const void* stored = file_.tensor_data(*info).data();
  // Already the wanted type, so the file's bytes are queued as they are.
  if (info->type == DType::F16) {
    c.weight = describe(*info, DType::F16);
    upload(c.weight, stored, info->n_bytes);
  } else if (info->type == DType::F32 || info->type == DType::BF16) {
    const auto n = static_cast<std::size_t>(info->n_elements);
    // from_float starts from floats, so both source types pass through F32. A kernel of 7 x 64 x
    // 128 has 57344 values: 229376 bytes in this temporary, 114688 in the host buffer that is
    // kept.
    std::vector<float> wide(n);
    type_traits(info->type)->to_float(stored, wide.data(), info->n_elements);
    auto& host = host_buffer(n * sizeof(std::uint16_t));
    type_traits(DType::F16)->from_float(wide.data(), host.data(), info->n_elements);
    c.weight = describe(*info, DType::F16);
    upload(c.weight, host.data(), host.size());
  } else {
    qvt_throw("[GGUF] gf_load_conv unsupported source type %s for '%s'", type_name(info->type).c_str(), name.c_str());
  }
  // The bias must have one value per output channel, as found in the kernel. If the file has none,
  // the field is null.
  if (with_bias) c.bias = f32(prefix + ".bias", {info->ne[2]}, Presence::Optional);
  // Taken from the file, since want may leave any of these extents open; callers use c_out to
  // check the next layer.
  c.kernel = static_cast<int>(info->ne[0]);
  c.c_in = static_cast<int>(info->ne[1]);
  c.c_out = static_cast<int>(info->ne[2]);
  c.stride = stride;
  c.dilation = dilation;
  return c;
}

ConvRecord WeightLoader::conv_transpose(const std::string& prefix, int stride, std::int64_t c_in) {
  const std::string name = prefix + ".weight";
  const TensorInfo* info = file_.find_tensor(name);
  if (info == nullptr) qvt_throw("[Model] tensor '%s.weight' not found", prefix.c_str());
  if (info->type != DType::F32 && info->type != DType::F16 && info->type != DType::BF16) {
    qvt_throw("[Model] '%s' expected F32, F16 or BF16, got %s", name.c_str(), type_name(info->type).c_str());
  }
  // Only the input channels are known beforehand, from the preceding layer; kernel length and
  // output channels come from the file.
  check_shape(*info, {kAny, kAny, c_in});
  const std::int64_t k = info->ne[0];
  const std::int64_t c_out = info->ne[1];
  const auto n = static_cast<std::size_t>(info->n_elements);
  std::vector<float> stored(n);
  type_traits(info->type)->to_float(file_.tensor_data(*info).data(), stored.data(), info->n_elements);
  auto& host = host_buffer(n * sizeof(float));
  auto* packed = reinterpret_cast<float*>(host.data());
  // Turns the order round so that the c_in weights of one (kernel position, output channel) pair
  // lie next to each other, forming one row of the product. With k = 4, c_out = 2, c_in = 3, the
  // value for j = 1, co = 1, ci = 2 moves from 1 + 4 x (1 + 2 x 2) = 21 to 2 + 3 x (1 + 4 x 1) =
  // 17.
  for (std::int64_t ci = 0; ci < c_in; ++ci) {
    for (std::int64_t co = 0; co < c_out; ++co) {
      for (std::int64_t j = 0; j < k; ++j) {
        packed[ci + c_in * (j + k * co)] = stored[static_cast<std::size_t>(j + k * (co + c_out * ci))];
      }
    }
  }
  ConvRecord c;
  // Made directly rather than through describe, which would give it the file's shape instead of
  // the repacked one.
  c.weight = weights_.ctx->new_tensor_2d(DType::F32, c_in, k * c_out);
  if (c.weight == nullptr) qvt_throw("[GGUF] tensor '%s' not in meta context", name.c_str());
  set_name(*c.weight, name);
  upload(c.weight, host.data(), host.size());
  c.bias = f32(prefix + ".bias", {c_out}, Presence::Optional);
  // The packed weight only shows the product k x c_out, so the record has to carry both factors.
  c.kernel = static_cast<int>(k);
  c.stride = stride;
  c.dilation = 1;
  c.c_in = static_cast<int>(c_in);
  c.c_out = static_cast<int>(c_out);
  return c;
}

TransformerLayerWeights WeightLoader::transformer_layer(const std::string& prefix, std::int64_t dim,
                                                        std::int64_t ffn_dim, bool layer_scales) {
  TransformerLayerWeights l;
  // Norm weights and biases may be absent and are then null; the four matrices below are required.
  l.norm1_weight = f32(prefix + ".norm1.weight", {dim}, Presence::Optional);
  l.norm1_bias = f32(prefix + ".norm1.bias", {dim}, Presence::Optional);
  l.norm2_weight = f32(prefix + ".norm2.weight", {dim}, Presence::Optional);
  l.norm2_bias = f32(prefix + ".norm2.bias", {dim}, Presence::Optional);
  // Input width comes first, then output: one matrix yields three vectors of width dim for each
  // input vector.
  l.in_proj = matrix(prefix + ".self_attn.in_proj.weight", {dim, 3 * dim});
  l.out_proj = matrix(prefix + ".self_attn.out_proj.weight", {dim, dim});
  l.linear1 = matrix(prefix + ".linear1.weight", {dim, ffn_dim});
  l.linear2 = matrix(prefix + ".linear2.weight", {ffn_dim, dim});
  // Without layer_scales the two names are not even looked up, so such tensors in the file would
  // go unnoticed.
  if (layer_scales) {
    l.layer_scale_1 = f32(prefix + ".layer_scale_1.scale", {dim}, Presence::Optional);
    l.layer_scale_2 = f32(prefix + ".layer_scale_2.scale", {dim}, Presence::Optional);
  }
  return l;
}

// conv1 may narrow or widen to any count, which conv2 must accept and bring back to channels: with
// 64 channels, a conv1 from 64 to 32 requires a conv2 from 32 to 64. conv1 must load first because
// its c_out is part of the second check. Only conv1 is dilated.
ResidualUnit WeightLoader::residual_unit(const std::string& prefix, int dilation, std::int64_t channels) {
  ResidualUnit u;
  u.conv1 = conv(prefix + ".block.1.conv", 1, dilation, true, {kAny, channels, kAny});
  u.conv2 = conv(prefix + ".block.3.conv", 1, 1, true, {kAny, u.conv1.c_out, channels});
  return u;
}

}  // namespace qv::voice_native_sys::qvtts
