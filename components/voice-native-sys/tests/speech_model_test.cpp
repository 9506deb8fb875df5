// qv/voice_native_sys/speech_model_test.cpp - the synthetic speech-model and voices files, read
// back through GgufFile: keys and their types, tensor names and shapes, stored types, options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "qv/testing/speech_model.hpp"
#include "qv/voice_native_sys/gguf_reader.hpp"

namespace qv::voice_native_sys {
namespace speech_model_test {
namespace {

namespace fs = std::filesystem;
namespace t = qv::testing;

// Gives each test a directory of its own, writes generated files there and opens them again, so
// the generator and the reader are checked against each other.
class ModelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name separates the tests of one run and the process id separates runs in parallel,
    // so neither can overwrite or delete the other's files.
    dir_ = fs::temp_directory_path() /
           (std::string("qv-model-") + info->name() + "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Runs after the test body has returned, so GgufFile objects local to it are already destroyed
  // when the directory is removed.
  void TearDown() override { fs::remove_all(dir_); }

  // For options that are meant to succeed; tests of refused options call write_model directly. A
  // test that needs two files at once passes a second name, so that the first one is not
  // overwritten.
  GgufFile write_and_open(const t::ModelOptions& o, const std::string& name = "model.gguf") {
    const fs::path path = dir_ / name;
    const auto written = t::write_model(path, o);
    // EXPECT is used because ASSERT can't appear in a function that returns a value. The
    // conditional keeps error() from being called on a success.
    EXPECT_TRUE(written) << (written ? "" : written.error());
    auto f = GgufFile::open(path);
    EXPECT_TRUE(f) << (f ? "" : to_string(f.error()));
    return std::move(*f);
  }

  fs::path dir_;
};

// Cuts the extents down to the stored number of dimensions, so rank is compared too: {32, 1} for
// out_eos.weight is not equal to the {32} of out_norm.weight.
std::vector<std::int64_t> shape(const TensorInfo& info) {
  return std::vector<std::int64_t>(info.ne.begin(), info.ne.begin() + info.n_dims);
}

TEST_F(ModelFile, MicroModelHasEveryKeyWithItsType) {
  const GgufFile f = write_and_open(t::micro_model(7));
  struct Row {
    const char* key;
    ValueType type;
  };
  // The stored type is part of the format, not only the value: the same number under I32 instead
  // of U32 would fail here. For arrays this table proves only that the key is an array; the typed
  // getters further down check the element types.
  const Row rows[] = {
      {"qvtts.flow.dim", ValueType::U32},
      {"qvtts.flow.n_layers", ValueType::U32},
      {"qvtts.flow.n_heads", ValueType::U32},
      {"qvtts.flow.ffn_dim", ValueType::U32},
      {"qvtts.flow.max_period", ValueType::F32},
      {"qvtts.flow.ldim", ValueType::U32},
      {"qvtts.flow.n_bins", ValueType::U32},
      {"qvtts.flow.bos_before_voice", ValueType::Bool},
      {"qvtts.head.dim", ValueType::U32},
      {"qvtts.head.depth", ValueType::U32},
      {"qvtts.head.n_time_conds", ValueType::U32},
      {"qvtts.codec.sample_rate", ValueType::U32},
      {"qvtts.codec.frame_rate", ValueType::F32},
      {"qvtts.codec.dimension", ValueType::U32},
      {"qvtts.codec.n_filters", ValueType::U32},
      {"qvtts.codec.n_residual_layers", ValueType::U32},
      {"qvtts.codec.kernel_size", ValueType::U32},
      {"qvtts.codec.residual_kernel_size", ValueType::U32},
      {"qvtts.codec.last_kernel_size", ValueType::U32},
      {"qvtts.codec.dilation_base", ValueType::U32},
      {"qvtts.codec.compress", ValueType::U32},
      {"qvtts.codec.inner_dim", ValueType::U32},
      {"qvtts.codec.outer_dim", ValueType::U32},
      {"qvtts.codec.tfm.dim", ValueType::U32},
      {"qvtts.codec.tfm.n_layers", ValueType::U32},
      {"qvtts.codec.tfm.n_heads", ValueType::U32},
      {"qvtts.codec.tfm.ffn_dim", ValueType::U32},
      {"qvtts.codec.tfm.context", ValueType::U32},
      {"qvtts.codec.tfm.max_period", ValueType::F32},
      {"qvtts.codec.ratios", ValueType::Array},
      {"qvtts.text.pad_with_spaces", ValueType::Bool},
      {"qvtts.text.remove_semicolons", ValueType::Bool},
      {"qvtts.text.append_terminal_punctuation", ValueType::Bool},
      {"qvtts.text.capitalize_first_letter", ValueType::Bool},
      {"qvtts.gen.temperature", ValueType::F32},
      {"tokenizer.ggml.tokens", ValueType::Array},
      {"tokenizer.ggml.scores", ValueType::Array},
  };
  for (const Row& r : rows) {
    const auto type = f.key_type(r.key);
    // Stops at the first missing key, as the next line dereferences the result. A wrong type only
    // records a failure and the loop goes on.
    ASSERT_TRUE(type) << r.key;
    EXPECT_EQ(*type, r.type) << r.key;
  }
  // Optional keys are absent unless asked for.
  for (const char* key :
       {"qvtts.gen.frames_after_eos", "qvtts.text.replace_from", "qvtts.text.replace_to"}) {
    EXPECT_FALSE(f.find_key(key)) << key;
  }
  EXPECT_EQ(*f.get_u32("qvtts.flow.dim"), 32u);
  EXPECT_EQ(*f.get_u32("qvtts.flow.n_layers"), 2u);
  EXPECT_EQ(*f.get_u32("qvtts.flow.n_heads"), 2u);
  EXPECT_EQ(*f.get_u32("qvtts.flow.ffn_dim"), 64u);
  EXPECT_EQ(*f.get_u32("qvtts.flow.ldim"), 16u);
  EXPECT_EQ(*f.get_u32("qvtts.head.dim"), 32u);
  EXPECT_EQ(*f.get_u32("qvtts.head.depth"), 2u);
  EXPECT_EQ(*f.get_u32("qvtts.head.n_time_conds"), 2u);
  EXPECT_EQ(*f.get_u32("qvtts.codec.sample_rate"), 800u);
  // Exact comparison of floats is sound here: 12.5 has an exact binary form and passes through the
  // file unchanged.
  EXPECT_EQ(*f.get_f32("qvtts.codec.frame_rate"), 12.5f);
  // With ratios 4 and 4 the hop is 16 samples. 800 / 16 is 50 steps a second, and 50 / 12.5 leaves
  // a stride of 4, which fits the kernel of 8 that the shape test expects for codec.upsample.
  EXPECT_EQ(*f.get_array_i32("qvtts.codec.ratios"), (std::vector<std::int32_t>{4, 4}));
  EXPECT_EQ(*f.get_u32("qvtts.codec.tfm.dim"), 16u);
  EXPECT_EQ(*f.get_u32("qvtts.codec.tfm.context"), 8u);
  EXPECT_EQ(*f.get_f32("qvtts.gen.temperature"), 0.0f);

  const auto tokens = *f.get_array_string("tokenizer.ggml.tokens");
  // Scores and tokens are parallel arrays, so unequal lengths would pair tokens with the wrong
  // scores.
  EXPECT_EQ(f.get_array_f32("tokenizer.ggml.scores")->size(), tokens.size());
  // The set holds string_views, which don't own their text, so `f` has to stay open while it is
  // searched.
  const std::set<std::string_view> pieces(tokens.begin(), tokens.end());
  for (int b = 0; b < 256; ++b) {
    char text[8];
    // Byte tokens are written with two upper-case hex digits: 10 becomes <0x0A>. That is six
    // characters and a terminator, which fit in the 8-byte buffer.
    std::snprintf(text, sizeof text, "<0x%02X>", b);
    EXPECT_TRUE(pieces.contains(text)) << text;
  }
  for (const char* p : {"<unk>", "<s>", "</s>", "\xE2\x96\x81", ".", ",", "?", "!"}) {
    EXPECT_TRUE(pieces.contains(p)) << p;
  }
}

TEST_F(ModelFile, MicroModelHasTheEngineTensorsWithTheirShapes) {
  const GgufFile f = write_and_open(t::micro_model(7));
  // 26 LatentLM tensors (10 + 2 layers of 8), 36 of the flow head (4 + 2 x 6 + 2 x 8 + 4) and
  // 56 of the codec (2 + 2 transformers x 10 + decoder 16 + encoder 16 + downsample + bos_emb).
  EXPECT_EQ(f.tensors().size(), 118u);
  // Taken from the file, not written as a constant, because the embedding table must have one row
  // per token whatever the vocabulary's size.
  const auto vocab = static_cast<std::int64_t>(f.get_array_string("tokenizer.ggml.tokens")->size());
  // Extents are listed fastest-varying first, so a linear weight reads {inputs, outputs}:
  // input_linear is {16, 32} and goes from ldim 16 to dim 32, while linear1 {32, 64} and linear2
  // {64, 32} go up to ffn_dim and back. in_proj packs query, key and value into one matrix, hence
  // 3 * 32 = 96 outputs, or 3 * 16 = 48 in the codec.
  struct Row {
    const char* name;
    std::vector<std::int64_t> ne;
    DType type;
  };
  // Convolution weights read {kernel, inputs, outputs}, as in {7, 1, 4} for the first encoder
  // module. Transposed ones swap the last two: decoder module 2 is {8, 8, 16} and goes from 16
  // channels to 8, which its bias of 8 confirms. Convolution weights are stored as F16 and their
  // biases as F32, so a change of the default type shows up in this table.
  const Row rows[] = {
      {"latent_lm.conditioner.embed.weight", {32, vocab}, DType::F32},
      {"latent_lm.input_linear.weight", {16, 32}, DType::F32},
      {"latent_lm.bos_before_voice", {32}, DType::F32},
      {"latent_lm.speaker_proj_weight", {16, 32}, DType::F32},
      {"latent_lm.emb_mean", {16}, DType::F32},
      {"latent_lm.emb_std", {16}, DType::F32},
      {"latent_lm.out_norm.weight", {32}, DType::F32},
      {"latent_lm.out_norm.bias", {32}, DType::F32},
      {"latent_lm.out_eos.weight", {32, 1}, DType::F32},
      {"latent_lm.out_eos.bias", {1}, DType::F32},
      {"latent_lm.transformer.layers.0.norm1.weight", {32}, DType::F32},
      {"latent_lm.transformer.layers.1.norm2.bias", {32}, DType::F32},
      {"latent_lm.transformer.layers.1.self_attn.in_proj.weight", {32, 96}, DType::F32},
      {"latent_lm.transformer.layers.1.self_attn.out_proj.weight", {32, 32}, DType::F32},
      {"latent_lm.transformer.layers.1.linear1.weight", {32, 64}, DType::F32},
      {"latent_lm.transformer.layers.1.linear2.weight", {64, 32}, DType::F32},
      {"latent_lm.flow_net.cond_embed.weight", {32, 32}, DType::F32},
      {"latent_lm.flow_net.input_proj.weight", {16, 32}, DType::F32},
      {"latent_lm.flow_net.time_embed.1.freqs", {16}, DType::F32},
      {"latent_lm.flow_net.time_embed.1.mlp.0.weight", {32, 32}, DType::F32},
      {"latent_lm.flow_net.time_embed.1.mlp.3.alpha", {32}, DType::F32},
      {"latent_lm.flow_net.res_blocks.1.in_ln.weight", {32}, DType::F32},
      {"latent_lm.flow_net.res_blocks.1.mlp.2.weight", {32, 32}, DType::F32},
      {"latent_lm.flow_net.res_blocks.1.adaLN_modulation.1.weight", {32, 96}, DType::F32},
      {"latent_lm.flow_net.res_blocks.1.adaLN_modulation.1.bias", {96}, DType::F32},
      {"latent_lm.flow_net.final_layer.adaLN_modulation.1.weight", {32, 64}, DType::F32},
      {"latent_lm.flow_net.final_layer.linear.weight", {32, 16}, DType::F32},
      {"latent_lm.flow_net.final_layer.linear.bias", {16}, DType::F32},
      {"codec.quantizer.output_proj.weight", {16, 16}, DType::F32},
      {"codec.upsample.convtr.convtr.weight", {8, 1, 16}, DType::F16},
      {"codec.decoder_transformer.transformer.layers.0.self_attn.in_proj.weight",
       {16, 48},
       DType::F32},
      {"codec.decoder_transformer.transformer.layers.0.linear1.weight", {16, 32}, DType::F32},
      {"codec.decoder_transformer.transformer.layers.0.layer_scale_1.scale", {16}, DType::F32},
      {"codec.decoder_transformer.transformer.layers.0.layer_scale_2.scale", {16}, DType::F32},
      {"codec.decoder.model.0.conv.weight", {7, 16, 16}, DType::F16},
      {"codec.decoder.model.0.conv.bias", {16}, DType::F32},
      {"codec.decoder.model.2.convtr.weight", {8, 8, 16}, DType::F16},
      {"codec.decoder.model.2.convtr.bias", {8}, DType::F32},
      {"codec.decoder.model.3.block.1.conv.weight", {3, 8, 4}, DType::F16},
      {"codec.decoder.model.3.block.3.conv.weight", {1, 4, 8}, DType::F16},
      {"codec.decoder.model.5.convtr.weight", {8, 4, 8}, DType::F16},
      {"codec.decoder.model.6.block.1.conv.weight", {3, 4, 2}, DType::F16},
      {"codec.decoder.model.8.conv.weight", {3, 4, 1}, DType::F16},
      {"codec.decoder.model.8.conv.bias", {1}, DType::F32},
      {"codec.encoder.model.0.conv.weight", {7, 1, 4}, DType::F16},
      {"codec.encoder.model.1.block.1.conv.weight", {3, 4, 2}, DType::F16},
      {"codec.encoder.model.1.block.3.conv.weight", {1, 2, 4}, DType::F16},
      {"codec.encoder.model.3.conv.weight", {8, 4, 8}, DType::F16},
      {"codec.encoder.model.4.block.1.conv.bias", {4}, DType::F32},
      {"codec.encoder.model.6.conv.weight", {8, 8, 16}, DType::F16},
      {"codec.encoder.model.8.conv.weight", {3, 16, 16}, DType::F16},
      {"codec.encoder_transformer.transformer.layers.0.linear2.weight", {32, 16}, DType::F32},
      {"codec.encoder_transformer.transformer.layers.0.layer_scale_2.scale", {16}, DType::F32},
      {"codec.downsample.conv.conv.weight", {8, 16, 16}, DType::F16},
      {"latent_lm.bos_emb", {16}, DType::F32},
  };
  // A missing tensor ends the test because `info` is dereferenced next. Shape and type mismatches
  // are collected over the whole table.
  for (const Row& r : rows) {
    const TensorInfo* info = f.find_tensor(r.name);
    ASSERT_NE(info, nullptr) << r.name;
    EXPECT_EQ(shape(*info), r.ne) << r.name;
    EXPECT_EQ(info->type, r.type) << r.name;
  }
  // No LatentLM layer scales, no downsample bias, no modules past the last index.
  for (const char* name :
       {"latent_lm.transformer.layers.0.layer_scale_1.scale", "codec.downsample.conv.conv.bias",
        "latent_lm.transformer.layers.2.norm1.weight", "codec.decoder.model.9.conv.weight",
        "codec.decoder.model.1.conv.weight"}) {
    EXPECT_EQ(f.find_tensor(name), nullptr) << name;
  }
  // The end-of-speech head gives about its bias whatever the hidden state.
  const TensorInfo* bias = f.find_tensor("latent_lm.out_eos.bias");
  // tensor_data gives raw bytes, so the value is copied out with memcpy instead of being read
  // through a cast pointer. OptionsChangeWhatIsWritten reads the same tensor after setting
  // eos_bias to 20.
  float b = 0;
  std::memcpy(&b, f.tensor_data(*bias).data(), sizeof b);
  EXPECT_EQ(b, -20.0f);
}

// Uses four different ratios, unlike the micro model's 4 and 4, so a swapped order or a wrong
// module index can't go unnoticed.
TEST_F(ModelFile, GeometryModelNumbersTheCodecModules) {
  const GgufFile f = write_and_open(t::geometry_model(3));
  const auto ratios = *f.get_array_i32("qvtts.codec.ratios");
  ASSERT_EQ(ratios, (std::vector<std::int32_t>{8, 6, 5, 4}));
  std::int64_t hop = 1;
  // Samples covered by one step of the innermost convolution: 8 * 6 * 5 * 4 = 960.
  for (std::int32_t r : ratios) hop *= r;
  // What the ratios leave over between the sample rate and the frame rate is the stride of the
  // outer resampling. The expected 1920 samples per frame mean a stride of 1920 / 960 = 2.
  // Rounding comes before the cast, which would otherwise cut a 1.999 down to 1.
  const double stride = std::round(*f.get_u32("qvtts.codec.sample_rate") /
                                   static_cast<double>(hop) / *f.get_f32("qvtts.codec.frame_rate"));
  EXPECT_EQ(hop * static_cast<std::int64_t>(stride), 1920);
  // Decoder: transposed convolutions at 2, 5, 8, 11 with kernels twice their ratio; last at 14.
  const std::pair<int, std::int64_t> decoder[] = {{2, 16}, {5, 12}, {8, 10}, {11, 8}};
  // Each ratio takes up three module indices, so ratio i sits at 2 + 3 * i: ratio 5 is number 2,
  // at index 8, with a kernel of 10.
  for (const auto& [index, kernel] : decoder) {
    const std::string name = "codec.decoder.model." + std::to_string(index) + ".convtr.weight";
    const TensorInfo* info = f.find_tensor(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->ne[0], kernel) << name;
    // The residual block comes directly after its transposed convolution, for example at index 3
    // for the one at 2.
    EXPECT_NE(
        f.find_tensor("codec.decoder.model." + std::to_string(index + 1) + ".block.1.conv.weight"),
        nullptr);
  }
  // Four ratios of three modules each, counted from 2, put the last convolution at 2 + 3 * 4 = 14.
  // The micro model with two ratios ends at 8 by the same rule.
  EXPECT_NE(f.find_tensor("codec.decoder.model.14.conv.weight"), nullptr);
  // Encoder: strided convolutions at 3, 6, 9, 12 for strides 4, 5, 6, 8; last at 14.
  const std::pair<int, std::int64_t> encoder[] = {{3, 8}, {6, 10}, {9, 12}, {12, 16}};
  // The encoder goes through the ratios backwards, so the smallest stride comes first, and kernels
  // are again twice the stride: 4 gives 8 at index 3, 8 gives 16 at index 12.
  for (const auto& [index, kernel] : encoder) {
    const std::string name = "codec.encoder.model." + std::to_string(index) + ".conv.weight";
    const TensorInfo* info = f.find_tensor(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->ne[0], kernel) << name;
    // Here the residual block comes before the strided convolution, two indices earlier: block 1
    // for the convolution at 3, block 10 for the one at 12.
    EXPECT_NE(
        f.find_tensor("codec.encoder.model." + std::to_string(index - 2) + ".block.1.conv.weight"),
        nullptr);
  }
  EXPECT_NE(f.find_tensor("codec.encoder.model.14.conv.weight"), nullptr);
  // The kernel is again twice the stride, here 2 * 2 = 4. The middle extent of 1 means that every
  // one of the 32 channels is filtered on its own.
  EXPECT_EQ(shape(*f.find_tensor("codec.upsample.convtr.convtr.weight")),
            (std::vector<std::int64_t>{4, 1, 32}));
  // Audio has one channel at both ends: it is the input extent ne[1] of the first encoder
  // convolution and the output extent ne[2] of the last decoder one.
  EXPECT_EQ(f.find_tensor("codec.encoder.model.0.conv.weight")->ne[1], 1);
  EXPECT_EQ(f.find_tensor("codec.decoder.model.14.conv.weight")->ne[2], 1);
}

TEST_F(ModelFile, QuantModelStoresItsMatricesQuantised) {
  // Kept in a variable because the specs and the reference values below have to come from the same
  // options and seed as the file.
  const t::ModelOptions o = t::quant_model(5);
  const GgufFile f = write_and_open(o);
  struct Row {
    const char* name;
    DType type;
  };
  // One or two samples per role: attention matrices are Q4_K, the LatentLM feed-forward ones Q6_K,
  // the embedding and the other linear weights listed Q8_0. The last two rows make sure that norms
  // and convolutions are left unquantized.
  const Row rows[] = {
      {"latent_lm.conditioner.embed.weight", DType::Q8_0},
      {"latent_lm.transformer.layers.0.self_attn.in_proj.weight", DType::Q4_K},
      {"latent_lm.transformer.layers.1.self_attn.out_proj.weight", DType::Q4_K},
      {"latent_lm.transformer.layers.0.linear1.weight", DType::Q6_K},
      {"latent_lm.transformer.layers.1.linear2.weight", DType::Q6_K},
      {"latent_lm.input_linear.weight", DType::Q8_0},
      {"latent_lm.flow_net.res_blocks.0.mlp.0.weight", DType::Q8_0},
      {"codec.decoder_transformer.transformer.layers.0.linear1.weight", DType::Q8_0},
      {"latent_lm.out_norm.weight", DType::F32},
      {"codec.decoder.model.0.conv.weight", DType::F16},
  };
  for (const Row& r : rows) {
    const TensorInfo* info = f.find_tensor(r.name);
    ASSERT_NE(info, nullptr) << r.name;
    EXPECT_EQ(info->type, r.type) << r.name;
  }
  // The stored blocks decode to the generator's values within the type's error.
  for (const t::TensorSpec& tensor : t::model_tensor_specs(o)) {
    const TensorInfo* info = f.find_tensor(tensor.name);
    ASSERT_NE(info, nullptr) << tensor.name;
    // F32 and F16 tensors are left out; the loop measures quantisation error only.
    if (!type_traits(info->type)->quantized) continue;
    const std::vector<float> want = t::tensor_values(o.seed, tensor);
    std::vector<float> got(want.size());
    // Writes n_elements floats into a buffer sized from the generator's values, so it relies on
    // both counts being the same.
    type_traits(info->type)->to_float(f.tensor_data(*info).data(), got.data(), info->n_elements);
    double err = 0;
    double sig = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      err += (want[i] - got[i]) * (want[i] - got[i]);
      sig += want[i] * want[i];
    }
    // Root of the squared error over the squared signal, so the limit doesn't depend on the scale
    // of a tensor: values of 0.5 that are each off by 0.05 give 0.1 and pass. One limit serves all
    // types and therefore has to fit the coarsest. A tensor of zeros would give 0 / 0, a NaN, and
    // fail.
    EXPECT_LT(std::sqrt(err / sig), 0.12) << tensor.name;
  }
}

TEST_F(ModelFile, OptionsChangeWhatIsWritten) {
  t::ModelOptions o = t::micro_model(1);
  o.bos_before_voice = false;
  // Zero is a real setting here, not a sign for "unset": the key must be written with value 0,
  // while the plain micro model has no such key.
  o.frames_after_eos = 0;
  o.replace_from = {"\xE2\x80\x99"};
  o.replace_to = {"'"};
  o.omit_keys = {"qvtts.flow.n_bins"};
  o.omit_tensors = {"latent_lm.out_norm.bias"};
  // Overrides work in both directions, F32 down to F16 and F16 up to F32, and apply to the named
  // tensor only.
  o.type_overrides = {{"latent_lm.emb_mean", DType::F16},
                      {"codec.decoder.model.0.conv.weight", DType::F32}};
  // Affects the second convolution of the decoder's residual blocks, block.3. The checks below
  // expect 3 there and still 1 in the encoder.
  o.decoder_residual_second_kernel = 3;
  o.eos_bias = 20.0f;
  o.alignment = 64;
  // The callback gets the writer itself and can add keys that the options have no field for, here
  // one with a signed type.
  o.extra = [](t::GgufWriter& w) { w.add_i32("qvtts.codec.outer_dim_as_i32", 16); };
  const GgufFile f = write_and_open(o);
  EXPECT_EQ(f.alignment(), 64u);
  // Compares the dereferenced value: testing the result of get_bool itself would tell only whether
  // the key could be read.
  EXPECT_EQ(*f.get_bool("qvtts.flow.bos_before_voice"), false);
  // Turning the flag off removes the tensor as well as changing the key, so the two can't
  // contradict each other.
  EXPECT_EQ(f.find_tensor("latent_lm.bos_before_voice"), nullptr);
  EXPECT_EQ(*f.get_i32("qvtts.gen.frames_after_eos"), 0);
  EXPECT_EQ(*f.get_array_string("qvtts.text.replace_from"),
            (std::vector<std::string_view>{"\xE2\x80\x99"}));
  EXPECT_EQ(*f.get_array_string("qvtts.text.replace_to"), (std::vector<std::string_view>{"'"}));
  EXPECT_FALSE(f.find_key("qvtts.flow.n_bins"));
  EXPECT_EQ(f.find_tensor("latent_lm.out_norm.bias"), nullptr);
  EXPECT_EQ(f.find_tensor("latent_lm.emb_mean")->type, DType::F16);
  EXPECT_EQ(f.find_tensor("codec.decoder.model.0.conv.weight")->type, DType::F32);
  EXPECT_EQ(f.find_tensor("codec.decoder.model.3.block.3.conv.weight")->ne[0], 3);
  EXPECT_EQ(f.find_tensor("codec.encoder.model.1.block.3.conv.weight")->ne[0], 1);
  EXPECT_EQ(*f.get_i32("qvtts.codec.outer_dim_as_i32"), 16);
  float b = 0;
  std::memcpy(&b, f.tensor_data(*f.find_tensor("latent_lm.out_eos.bias")).data(), sizeof b);
  EXPECT_EQ(b, 20.0f);

  t::ModelOptions custom = t::micro_model(1);
  // The list repeats "a" on purpose. Both entries must survive with their own scores, since a
  // token's id is its position and merging them would shift those after it.
  custom.tokens = {"<unk>", "a", "a", "<0x41>"};
  custom.scores = {0.0f, -25.5f, -1.0f, 0.0f};
  // The second name matters: `f` still has model.gguf open.
  const GgufFile g = write_and_open(custom, "custom.gguf");
  EXPECT_EQ(g.get_array_string("tokenizer.ggml.tokens")->size(), 4u);
  EXPECT_EQ(*g.get_array_f32("tokenizer.ggml.scores"), custom.scores);
  // The embedding follows the custom vocabulary: four tokens, four rows, with the duplicate
  // counted.
  EXPECT_EQ(g.find_tensor("latent_lm.conditioner.embed.weight")->ne[1], 4);
}

TEST_F(ModelFile, TypesThatDoNotFitARowAreRefused) {
  t::ModelOptions o = t::micro_model(1);
  o.type_overrides = {{"latent_lm.emb_mean", DType::Q8_0}};  // 16 values: half a block
  // Calls the writer directly, since write_and_open treats a failed write as a test failure.
  const auto r = t::write_model(dir_ / "bad.gguf", o);
  ASSERT_FALSE(r);
  // The message has to name the tensor, or a bad override among many could not be found.
  EXPECT_NE(r.error().find("latent_lm.emb_mean"), std::string::npos);
}

TEST_F(ModelFile, SameSeedSameBytesOtherSeedOtherValues) {
  // Reads the raw file, not its parsed contents, so padding and header order are compared too.
  auto bytes = [this](std::uint64_t seed, const std::string& name) {
    EXPECT_TRUE(t::write_model(dir_ / name, t::micro_model(seed)));
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const auto a = bytes(11, "a.gguf");
  // The two files differ in name only, so this fails if a path, a time or uninitialised padding
  // finds its way into the output.
  EXPECT_EQ(a, bytes(11, "b.gguf"));
  const auto c = bytes(12, "c.gguf");
  // A seed may change values but not the layout: the same size with different bytes shows exactly
  // that.
  EXPECT_EQ(a.size(), c.size());
  EXPECT_NE(a, c);
}

// Adds up sizes from the specs without writing a file, so it needs neither the fixture nor the
// disk space.
TEST(BenchModel, HasTheSizeOfTheRealModel) {
  const t::ModelOptions o = t::bench_model();
  double bytes = 0;
  for (const t::TensorSpec& tensor : t::model_tensor_specs(o)) {
    std::int64_t n = 1;
    for (std::int64_t d : tensor.ne) n *= d;
    const DType type = t::stored_type(o, tensor);
    // Rows must consist of whole blocks. That is also what lets row_bytes take all elements at
    // once below: with no partly filled block at a row's end, the total equals the sum over the
    // rows.
    ASSERT_EQ(tensor.ne.front() % type_traits(type)->block_size, 0) << tensor.name;
    bytes += static_cast<double>(row_bytes(type, n));
  }
  // Bounds are in decimal megabytes, 120 to 160, and count tensor data only, without header or
  // alignment padding.
  EXPECT_GT(bytes, 120e6);
  EXPECT_LT(bytes, 160e6);
}

TEST_F(ModelFile, VoicesFileHoldsKeysAndValuesPerVoice) {
  t::VoicesOptions o;
  o.seed = 9;
  o.dim = 32;
  o.n_layers = 2;
  // The voices differ in length and type, so a writer that used the first voice's settings for
  // both would be caught.
  o.voices = {{"alba", 5, DType::F32}, {"bruno", 3, DType::F16}};
  ASSERT_TRUE(t::write_voices(dir_ / "voices.gguf", o));
  auto f = GgufFile::open(dir_ / "voices.gguf");
  ASSERT_TRUE(f) << to_string(f.error());
  // Two voices with a key and a value tensor each make four.
  EXPECT_EQ(f->tensors().size(), 4u);
  for (const t::VoiceSpec& v : o.voices) {
    for (bool values : {false, true}) {
      const std::string name = v.name + (values ? ".v" : ".k");
      const TensorInfo* info = f->find_tensor(name);
      ASSERT_NE(info, nullptr) << name;
      EXPECT_EQ(info->type, v.type);
      // The extents are dim, frames and layers: {32, 5, 2} for alba and {32, 3, 2} for bruno.
      EXPECT_EQ(shape(*info), (std::vector<std::int64_t>{32, v.n_frames, 2})) << name;
      const std::vector<float> want = t::voice_values(o, v, values);
      std::vector<float> got(want.size());
      type_traits(info->type)->to_float(f->tensor_data(*info).data(), got.data(), info->n_elements);
      for (std::size_t i = 0; i < want.size(); ++i) {
        // The tolerance is there for the F16 voice: a number between 1 and 2 is off by at most
        // about 0.0005 after rounding. ASSERT stops at the first bad element, so one wrong tensor
        // doesn't flood the log.
        ASSERT_NEAR(got[i], want[i], 1e-3f) << name << " " << i;
      }
    }
  }
  // Keys and values must differ, otherwise the loop above would also pass with the .k and .v
  // tensors swapped.
  EXPECT_NE(t::voice_values(o, o.voices[0], false), t::voice_values(o, o.voices[0], true));
}

}  // namespace
}  // namespace speech_model_test
}  // namespace qv::voice_native_sys
