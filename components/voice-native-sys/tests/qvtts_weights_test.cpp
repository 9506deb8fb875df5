// qv/voice_native_sys/qvtts_weights_test.cpp - the model's weights and the Codec state: kept
// types, optional and required tensors, shape checks, module numbering, the repacked transposed
// convolutions and the state shapes.
#include <gtest/gtest.h>

#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"

namespace qv::voice_native_sys {
namespace qvtts_weights_test {
namespace {

using qvtts::ConvRecord;
using qvtts::Stage;
using testing::EngineTest;
namespace t = qv::testing;

using Weights = EngineTest;

// Decodes a tensor from the file with the conversion of its stored type, giving the expected side
// of the comparisons. It uses EXPECT and an explicit return because the ASSERT macros need a
// function that returns void.
std::vector<float> stored_floats(const GgufFile& file, const std::string& name) {
  const TensorInfo* info = file.find_tensor(name);
  EXPECT_NE(info, nullptr) << name;
  if (info == nullptr) return {};
  std::vector<float> out(static_cast<std::size_t>(info->n_elements));
  type_traits(info->type)->to_float(file.tensor_data(*info).data(), out.data(), info->n_elements);
  return out;
}

// Counterpart of stored_floats for the loaded model. The bytes are fetched through the backend,
// not through a host pointer, and decoded by the type the tensor has after loading, which may
// differ from the type in the file.
std::vector<float> loaded_floats(qvt_context& ctx, const Tensor& t) {
  std::vector<std::uint8_t> bytes(n_bytes(t));
  EXPECT_EQ(ctx.backend->tensor_get(t, bytes.data(), 0, bytes.size()), Status::Success);
  std::vector<float> out(static_cast<std::size_t>(n_elements(t)));
  type_traits(t.type)->to_float(bytes.data(), out.data(), n_elements(t));
  return out;
}

// The file holds both tensors in the opposite type, kernels in F32 and vectors in F16, so the
// result shows that the loader converts them and does not merely keep what it finds.
TEST_F(Weights, KernelsBecomeHalfAndVectorsSingle) {
  t::ModelOptions o = t::micro_model();
  o.types.conv = DType::F32;
  o.types.vector = DType::F16;
  const std::string path = write(o);
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const auto file = GgufFile::open(path);
  const Tensor* kernel = ctx->weights.decoder_first.weight;
  EXPECT_EQ(kernel->type, DType::F16);
  const std::vector<float> stored = stored_floats(*file, "codec.decoder.model.0.conv.weight");
  const std::vector<float> loaded = loaded_floats(*ctx, *kernel);
  ASSERT_EQ(loaded.size(), stored.size());
  // The expected value takes the same trip through half precision, since most F32 values do not
  // survive it unchanged. For emb_mean the conversion goes from half to single, which is exact, so
  // it is compared directly.
  for (std::size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(loaded[i], fp16_to_fp32(fp32_to_fp16(stored[i]))) << i;
  EXPECT_EQ(ctx->weights.emb_mean->type, DType::F32);
  EXPECT_EQ(loaded_floats(*ctx, *ctx->weights.emb_mean), stored_floats(*file, "latent_lm.emb_mean"));
  // Once the context is open, no pending uploads or temporary host buffers may be left behind.
  EXPECT_TRUE(ctx->weights.uploads.empty());
  EXPECT_TRUE(ctx->weights.host_buffers.empty());
}

TEST_F(Weights, QuantisedKernelsAreRefusedAndQuantisedVectorsKeptWithAWarning) {
  t::ModelOptions o = t::micro_model();
  // Q8_0 packs 32 elements to a block along the first dimension, so the kernel must be a multiple
  // of 32 long to be stored in that type at all. The same reason sets ldim to 32 for the emb_mean
  // vector below.
  o.kernel_size = 32;
  o.type_overrides["codec.decoder.model.0.conv.weight"] = DType::Q8_0;
  EXPECT_EQ(init_error(write(o, "kernel.gguf")),
            "[GGUF] gf_load_conv unsupported source type q8_0 for 'codec.decoder.model.0.conv.weight'");

  o = t::micro_model();
  o.ldim = 32;
  o.type_overrides["latent_lm.emb_mean"] = DType::Q8_0;
  auto ctx = open(write(o, "vector.gguf"));
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->weights.emb_mean->type, DType::Q8_0);
  bool warned = false;
  // Both level and text must match on the same line, so the message logged at another level would
  // not count. Type 8 is the numeric id of q8_0.
  for (const auto& line : log_.lines()) {
    warned |=
        line.level == QVT_LOG_WARN &&
        line.text == "[GGUF] WARNING: gf_load_tensor_f32 unsupported type 8 for 'latent_lm.emb_mean', loading as-is";
  }
  EXPECT_TRUE(warned);
}

// The omitted names cover norms, biases and a layer scale from several parts of the model. Each
// must load as null without affecting its neighbours, and a required tensor must stop
// initialisation with an error that names it.
TEST_F(Weights, OptionalTensorsLoadAsAbsentAndRequiredOnesFail) {
  t::ModelOptions o = t::micro_model();
  // Turning the option off makes the absence of this row legitimate. At the end of the test the
  // tensor is dropped with the option left alone, and the same absence is an error.
  o.bos_before_voice = false;
  o.omit_tensors = {"latent_lm.transformer.layers.0.norm1.weight",
                    "latent_lm.transformer.layers.0.norm2.bias",
                    "codec.decoder_transformer.transformer.layers.0.layer_scale_1.scale",
                    "latent_lm.out_norm.bias",
                    "codec.decoder.model.0.conv.bias",
                    "latent_lm.flow_net.res_blocks.1.in_ln.weight"};
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  const auto& w = ctx->weights;
  EXPECT_EQ(w.bos_before_voice, nullptr);
  EXPECT_TRUE(ctx->bos_before_voice.empty());
  EXPECT_EQ(w.lm_layers[0].norm1_weight, nullptr);
  // Absence is decided per tensor: the bias beside the omitted weight and the same norm in the
  // next layer are still loaded.
  EXPECT_NE(w.lm_layers[0].norm1_bias, nullptr);
  EXPECT_EQ(w.lm_layers[0].norm2_bias, nullptr);
  EXPECT_NE(w.lm_layers[1].norm1_weight, nullptr);
  EXPECT_EQ(w.decoder_transformer[0].layer_scale_1, nullptr);
  EXPECT_NE(w.decoder_transformer[0].layer_scale_2, nullptr);
  EXPECT_EQ(w.out_norm_bias, nullptr);
  EXPECT_EQ(w.decoder_first.bias, nullptr);
  EXPECT_EQ(w.res_blocks[1].in_ln_weight, nullptr);
  // Not among the omitted names; the micro model has no layer scale here, and that loads as null
  // as well.
  EXPECT_EQ(w.lm_layers[0].layer_scale_1, nullptr);

  // The wording differs with the loading path: the plain load, the F32 load and the lookup by the
  // model each report in their own form.
  const std::pair<const char*, const char*> required[] = {
      {"latent_lm.transformer.layers.1.self_attn.in_proj.weight",
       "[GGUF] tensor 'latent_lm.transformer.layers.1.self_attn.in_proj.weight' not found"},
      {"latent_lm.emb_std", "[GGUF] tensor 'latent_lm.emb_std' not found (f32 load)"},
      {"codec.decoder.model.2.convtr.weight", "[Model] tensor 'codec.decoder.model.2.convtr.weight' not found"},
      {"latent_lm.bos_emb", "[Model] tensor 'latent_lm.bos_emb' not found"},
  };
  for (const auto& [name, error] : required) {
    o = t::micro_model();
    o.omit_tensors = {name};
    EXPECT_EQ(init_error(write(o, "required.gguf")), error) << name;
  }
  o = t::micro_model();
  o.omit_tensors = {"latent_lm.bos_before_voice"};
  EXPECT_EQ(init_error(write(o, "bos.gguf")), "[GGUF] tensor 'latent_lm.bos_before_voice' not found (f32 load)");
}

// Each case replaces one tensor by a version with a wrong shape. In the expected messages a star
// marks a dimension that this check leaves open, such as the kernel length. For emb_mean the first
// dimension is right and the extra second one alone causes the refusal.
TEST_F(Weights, EveryShapeIsCheckedAgainstTheHyperparameters) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> ne;
    const char* error;
  };
  const Case cases[] = {
      {"latent_lm.transformer.layers.0.linear1.weight",
       {32, 48},
       "[Model] tensor 'latent_lm.transformer.layers.0.linear1.weight' has shape [32, 48] but the model needs [32, "
       "64]"},
      {"latent_lm.conditioner.embed.weight",
       {32, 10},
       "[Model] tensor 'latent_lm.conditioner.embed.weight' has shape [32, 10] but the model needs [32, "},
      {"latent_lm.emb_mean", {16, 2}, "[Model] tensor 'latent_lm.emb_mean' has shape [16, 2] but the model needs [16]"},
      {"codec.decoder.model.0.conv.weight",
       {7, 8, 32},
       "[Model] tensor 'codec.decoder.model.0.conv.weight' has shape [7, 8, 32] but the model needs [*, 16, *]"},
      {"codec.decoder.model.3.block.1.conv.weight",
       {3, 4, 4},
       "[Model] tensor 'codec.decoder.model.3.block.1.conv.weight' has shape [3, 4, 4] but the model needs [*, 8, *]"},
      {"codec.downsample.conv.conv.weight",
       {4, 16, 8},
       "[Model] tensor 'codec.downsample.conv.conv.weight' has shape [4, 16, 8] but the model needs [*, 16, 16]"},
  };
  for (const Case& c : cases) {
    t::ModelOptions o = t::micro_model();
    // The regular tensor is left out first, so the replacement added by the extra hook is the sole
    // one of that name.
    o.omit_tensors = {c.name};
    const std::string name = c.name;
    const std::vector<std::int64_t> ne = c.ne;
    // Name and shape are captured by value, so the stored hook does not depend on the loop's
    // variables.
    o.extra = [name, ne](t::GgufWriter& w) {
      std::int64_t n = 1;
      for (const std::int64_t v : ne) n *= v;
      const std::vector<float> values(static_cast<std::size_t>(n), 0.01f);
      // Convolution kernels are written as F16 and other tensors as F32, so the shape, and not the
      // element type, is what gets refused.
      const bool kernel = name.find(".conv.") != std::string::npos;
      w.add_tensor_f32(name, ne, kernel ? DType::F16 : DType::F32, values);
    };
    // Compared as a prefix because the expected text for the embedding table stops before the size
    // that the model needs.
    EXPECT_TRUE(init_error(write(o, "shape.gguf")).starts_with(c.error)) << c.name << ": " << qvt_last_error();
  }
}

// Numbers advance by 3 per stage. In the decoder the transposed convolution comes first and its
// residual unit follows at the next number; in the encoder the unit comes first and the strided
// convolution two numbers later.
TEST_F(Weights, CodecModulesAreNumberedLikeASequentialList) {
  auto ctx = open(write(t::geometry_model()));
  ASSERT_TRUE(ctx);
  const auto& w = ctx->weights;
  const auto name = [](const Tensor* t) { return std::string(tensor_name(*t)); };
  ASSERT_EQ(w.decoder_stages.size(), 4u);
  const int convtr[] = {2, 5, 8, 11};
  const int ratios[] = {8, 6, 5, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    const Stage& s = w.decoder_stages[i];
    EXPECT_EQ(name(s.conv.weight), "codec.decoder.model." + std::to_string(convtr[i]) + ".convtr.weight");
    EXPECT_EQ(s.conv.stride, ratios[i]);
    EXPECT_EQ(name(s.units[0].conv1.weight),
              "codec.decoder.model." + std::to_string(convtr[i] + 1) + ".block.1.conv.weight");
  }
  EXPECT_EQ(name(w.decoder_last.weight), "codec.decoder.model.14.conv.weight");
  const int units[] = {1, 4, 7, 10};
  // The encoder uses the decoder's ratios in reverse order, so what it shrinks by 4 first is what
  // the decoder expands by 4 last.
  const int strides[] = {4, 5, 6, 8};
  for (std::size_t i = 0; i < 4; ++i) {
    const Stage& s = w.encoder_stages[i];
    // Within a residual unit the first convolution is block.1 and the second is block.3; the
    // decoder loop checks the former and this one the latter.
    EXPECT_EQ(name(s.units[0].conv2.weight),
              "codec.encoder.model." + std::to_string(units[i]) + ".block.3.conv.weight");
    EXPECT_EQ(name(s.conv.weight), "codec.encoder.model." + std::to_string(units[i] + 2) + ".conv.weight");
    EXPECT_EQ(s.conv.stride, strides[i]);
  }
  EXPECT_EQ(name(w.encoder_stages[0].conv.weight), "codec.encoder.model.3.conv.weight");
  EXPECT_EQ(name(w.encoder_last.weight), "codec.encoder.model.14.conv.weight");
  EXPECT_EQ(w.downsample.stride, 2);
  EXPECT_EQ(w.downsample.bias, nullptr);
}

// The loader reorders the kernel so that the input channels of one kernel position and output
// channel lie side by side. The test compares each element, because a wrong permutation can still
// have the right sizes.
TEST_F(Weights, TransposedConvolutionsAreRepackedElementForElement) {
  const std::string path = write(t::geometry_model());
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const auto file = GgufFile::open(path);
  for (const Stage& s : ctx->weights.decoder_stages) {
    const std::string name(tensor_name(*s.conv.weight));
    const TensorInfo* info = file->find_tensor(name);
    ASSERT_NE(info, nullptr);
    const std::int64_t k = info->ne[0];
    const std::int64_t c_out = info->ne[1];
    const std::int64_t c_in = info->ne[2];
    EXPECT_EQ(s.conv.kernel, k);
    EXPECT_EQ(s.conv.c_in, c_in);
    EXPECT_EQ(s.conv.c_out, c_out);
    ASSERT_EQ(s.conv.weight->type, DType::F32);
    ASSERT_EQ(s.conv.weight->ne[0], c_in);
    // One row for each pair of kernel position and output channel, each c_in long.
    ASSERT_EQ(s.conv.weight->ne[1], k * c_out);
    const std::vector<float> stored = stored_floats(*file, name);
    const std::vector<float> packed = loaded_floats(*ctx, *s.conv.weight);
    for (std::int64_t ci = 0; ci < c_in; ++ci) {
      for (std::int64_t co = 0; co < c_out; ++co) {
        for (std::int64_t j = 0; j < k; ++j) {
          // Input channel moves from the slowest index to the fastest. With k = 4, c_out = 2 and
          // c_in = 3, the element ci = 1, co = 1, j = 2 is at 2 + 4 x (1 + 2 x 1) = 14 in the file
          // and at 1 + 3 x (2 + 4 x 1) = 19 when packed.
          ASSERT_EQ(packed[static_cast<std::size_t>(ci + c_in * (j + k * co))],
                    stored[static_cast<std::size_t>(j + k * (co + c_out * ci))])
              << name << " " << ci << " " << co << " " << j;
        }
      }
    }
  }
}

// Takes the first three dimensions as a vector, so that a failed comparison prints both shapes.
std::vector<std::int64_t> shape3(const Tensor* t) { return {t->ne[0], t->ne[1], t->ne[2]}; }

TEST_F(Weights, CodecStateShapes) {
  t::ModelOptions o = t::geometry_model();
  // A last convolution of kernel 1 needs no earlier samples, so its state tensor must be null, as
  // checked further down.
  o.last_kernel_size = 1;
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  const auto& s = ctx->codec;
  const auto& w = ctx->weights;
  EXPECT_EQ(shape3(s.upsample), (std::vector<std::int64_t>{2, 32, 1}));
  ASSERT_EQ(s.transformer_keys.size(), 1u);
  EXPECT_EQ(shape3(s.transformer_keys[0]), (std::vector<std::int64_t>{32, 16, 1}));
  EXPECT_EQ(shape3(s.transformer_values[0]), (std::vector<std::int64_t>{32, 16, 1}));
  EXPECT_EQ(shape3(s.first_conv), (std::vector<std::int64_t>{6, 32, 1}));
  ASSERT_EQ(s.stage_convtr.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // A transposed convolution's output overlaps the next step by kernel minus stride samples per
    // output channel, and that tail is what is carried over. A kernel of 16 with stride 8 would
    // keep 8.
    const ConvRecord& tr = w.decoder_stages[i].conv;
    EXPECT_EQ(shape3(s.stage_convtr[i]), (std::vector<std::int64_t>{tr.kernel - tr.stride, tr.c_out, 1}));
    EXPECT_EQ(shape3(s.unit_conv1[i][0]), (std::vector<std::int64_t>{2, tr.c_out, 1}));
  }
  EXPECT_EQ(s.last_conv, nullptr);
  EXPECT_EQ(s.decoded_frames, 0);
  // Despite its name the buffer starts at 1, so a read that left it untouched could not pass for a
  // cleared state.
  std::vector<float> zero(static_cast<std::size_t>(n_elements(*s.first_conv)), 1.0f);
  ASSERT_EQ(ctx->backend->tensor_get(*s.first_conv, zero.data(), 0, zero.size() * sizeof(float)), Status::Success);
  for (const float v : zero) ASSERT_EQ(v, 0.0f);

  o = t::micro_model();
  // The second convolution of a residual unit must have kernel 1; another size is refused at
  // initialisation, before any state could be used.
  o.decoder_residual_second_kernel = 3;
  EXPECT_EQ(init_error(write(o, "residual.gguf")), "[Codec] residual 1x1 conv with kernel 3");
}

}  // namespace
}  // namespace qvtts_weights_test
}  // namespace qv::voice_native_sys
