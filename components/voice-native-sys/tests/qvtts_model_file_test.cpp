// qv/voice_native_sys/qvtts_model_file_test.cpp - reading a speech model: the truncation check,
// required keys and their types, the text and generation settings, the frame geometry, the width
// checks and the vocabulary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/model_file_impl.hpp"

namespace qv::voice_native_sys {
namespace qvtts_model_file_test {
namespace {

using testing::EngineTest;
namespace t = qv::testing;
namespace fs = std::filesystem;

using ModelReader = EngineTest;

// The missing-key test leaves these out one at a time. The replacement lists are not here because
// a model loads without them, and the tokenizer's scores are absent because their loss is reported
// with a different message.
const char* const kRequiredKeys[] = {"qvtts.flow.dim",
                                     "qvtts.flow.n_layers",
                                     "qvtts.flow.n_heads",
                                     "qvtts.flow.ffn_dim",
                                     "qvtts.flow.max_period",
                                     "qvtts.flow.ldim",
                                     "qvtts.flow.n_bins",
                                     "qvtts.flow.bos_before_voice",
                                     "qvtts.head.dim",
                                     "qvtts.head.depth",
                                     "qvtts.head.n_time_conds",
                                     "qvtts.codec.sample_rate",
                                     "qvtts.codec.frame_rate",
                                     "qvtts.codec.dimension",
                                     "qvtts.codec.n_filters",
                                     "qvtts.codec.n_residual_layers",
                                     "qvtts.codec.kernel_size",
                                     "qvtts.codec.residual_kernel_size",
                                     "qvtts.codec.last_kernel_size",
                                     "qvtts.codec.dilation_base",
                                     "qvtts.codec.compress",
                                     "qvtts.codec.inner_dim",
                                     "qvtts.codec.outer_dim",
                                     "qvtts.codec.tfm.dim",
                                     "qvtts.codec.tfm.n_layers",
                                     "qvtts.codec.tfm.n_heads",
                                     "qvtts.codec.tfm.ffn_dim",
                                     "qvtts.codec.tfm.context",
                                     "qvtts.codec.tfm.max_period",
                                     "qvtts.codec.ratios",
                                     "qvtts.text.pad_with_spaces",
                                     "qvtts.text.remove_semicolons",
                                     "qvtts.text.append_terminal_punctuation",
                                     "qvtts.text.capitalize_first_letter",
                                     "qvtts.gen.temperature"};

TEST_F(ModelReader, AFileCutInsideItsLastTensorIsRefusedBeforeAnyKeyIsRead) {
  const std::string path = write(t::micro_model());
  const auto whole = GgufFile::open(path);
  ASSERT_TRUE(whole);
  const TensorInfo& last = whole->tensors().back();
  // Tensor offsets count from the start of the data section, so the position in the file is
  // data_offset plus offset.
  const std::size_t begin = whole->data_offset() + last.offset;
  const std::size_t end = begin + last.n_bytes;
  // The cut is measured from the tensor's end, so padding after it makes no difference. With begin
  // 1000 and 400 bytes, end is 1400 and the file shrinks to 1390: the header and keys stay whole
  // and only tensor data is short.
  const std::size_t cut = end - 10;
  fs::resize_file(path, cut);
  // The caller sees the general message; the byte range and the file size go to the log.
  EXPECT_EQ(init_error(path), "qvt_init: cannot load " + path);
  const std::string fatal = "[GGUF] FATAL: '" + path + "' is truncated or corrupt.\n       tensor '" +
                            std::string(last.name) + "' needs bytes [" + std::to_string(begin) + ".." +
                            std::to_string(end) + ") but file is only " + std::to_string(cut) +
                            " bytes.\n       Re-download the file and verify its size or checksum.";
  EXPECT_TRUE(log_.contains(fatal));
  // Neither the summary of the opened file nor any model line may appear, which shows that the
  // size check comes before the keys are read.
  EXPECT_FALSE(log_.contains_prefix("[GGUF] " + path + ":"));
  EXPECT_FALSE(log_.contains_prefix("[Model]"));
}

TEST_F(ModelReader, EachRequiredKeyIsNamedWhenMissing) {
  for (const char* key : kRequiredKeys) {
    t::ModelOptions o = t::micro_model();
    o.omit_keys = {key};
    EXPECT_EQ(init_error(write(o, "missing.gguf")), std::string("[Model] missing GGUF key ") + key);
  }
  t::ModelOptions o = t::micro_model();
  // The vocabulary counts as missing when its scores are gone, even though the tokens are still in
  // the file.
  o.omit_keys = {"tokenizer.ggml.scores"};
  EXPECT_EQ(init_error(write(o, "missing.gguf")), "[Tokenizer] vocabulary missing from GGUF");
}

TEST_F(ModelReader, KeysOfAnotherTypeFailTheLoadNamingBothTypes) {
  // The key's normal entry is left out and add writes it again with another type, so the file
  // holds the key once and the type is the sole difference.
  struct Case {
    const char* key;
    std::function<void(t::GgufWriter&)> add;
    const char* error;
  };
  // A single value of the wrong type is reported by its own type, and an array of the right kind
  // with wrong elements by its element type. An optional key such as qvtts.text.replace_from must
  // fail too, and not be treated as absent.
  const Case cases[] = {
      {"qvtts.flow.dim", [](t::GgufWriter& w) { w.add_i32("qvtts.flow.dim", 32); },
       "[Model] GGUF key qvtts.flow.dim has type i32, expected u32"},
      {"qvtts.flow.max_period", [](t::GgufWriter& w) { w.add_f64("qvtts.flow.max_period", 10000.0); },
       "[Model] GGUF key qvtts.flow.max_period has type f64, expected f32"},
      {"qvtts.codec.ratios",
       [](t::GgufWriter& w) {
         w.add_array_u32("qvtts.codec.ratios", std::vector<std::uint32_t>{4, 4});
       },
       "[Model] GGUF key qvtts.codec.ratios holds an array of u32, expected an array of i32"},
      {"qvtts.text.replace_from", [](t::GgufWriter& w) { w.add_string("qvtts.text.replace_from", "x"); },
       "[Model] GGUF key qvtts.text.replace_from has type string, expected array"},
      {"tokenizer.ggml.scores",
       [](t::GgufWriter& w) {
         // The array has one entry per token, so its length is right and only the element type can
         // fail.
         const std::vector<std::int32_t> ints(t::default_vocabulary().tokens.size(), 0);
         w.add_array_i32("tokenizer.ggml.scores", ints);
       },
       "[Model] GGUF key tokenizer.ggml.scores holds an array of i32, expected an array of f32"},
  };
  for (const Case& c : cases) {
    t::ModelOptions o = t::micro_model();
    o.omit_keys = {c.key};
    o.extra = c.add;
    EXPECT_EQ(init_error(write(o, "retyped.gguf")), c.error) << c.key;
  }
}

TEST_F(ModelReader, SettingsListsAndDefaults) {
  t::ModelOptions o = t::micro_model();
  o.omit_keys = {"qvtts.codec.ratios"};
  // An empty list of ratios is reported just like a missing key.
  o.extra = [](t::GgufWriter& w) { w.add_array_i32("qvtts.codec.ratios", std::vector<std::int32_t>{}); };
  EXPECT_EQ(init_error(write(o, "empty.gguf")), "[Model] missing GGUF key qvtts.codec.ratios");

  o = t::micro_model();
  // The lists are pairs by position, so 2 entries against 3 cannot be matched up and the load is
  // refused.
  o.replace_from = {"a", "b"};
  o.replace_to = {"x", "y", "z"};
  EXPECT_EQ(init_error(write(o, "lists.gguf")), "[Model] replace_from and replace_to differ in size");

  // The options carry over from the step before, so replace_from still holds two entries and the
  // lists now agree.
  o.replace_to = {"x", "y"};
  o.pad_with_spaces = true;
  auto ctx = open(write(o, "settings.gguf"));
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->hparams.replace_from, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ctx->hparams.replace_to, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(ctx->hparams.pad_with_spaces);
  // The file gives no value here, and the setting reads as -1.
  EXPECT_EQ(ctx->hparams.frames_after_eos, -1);

  o.frames_after_eos = 5;
  // The new file gets its own name because ctx still holds the context loaded from the previous
  // one until this assignment finishes.
  ctx = open(write(o, "eos.gguf"));
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->hparams.frames_after_eos, 5);
}

TEST_F(ModelReader, FrameGeometryOfTheRealCodec) {
  auto ctx = open(write(t::geometry_model()));
  ASSERT_TRUE(ctx);
  // One frame is hop times stride, 960 * 2 = 1920 samples, which at 24000 Hz makes 12.5 frames per
  // second.
  EXPECT_EQ(ctx->hparams.hop, 960);
  EXPECT_EQ(ctx->hparams.downsample_stride, 2);
  EXPECT_EQ(ctx->hparams.samples_per_frame, 1920);
  EXPECT_EQ(qvt_sample_rate(ctx.get()), 24000);
}

TEST_F(ModelReader, WidthsThatCannotWorkAreRefused) {
  struct Case {
    const char* name;
    std::function<void(t::ModelOptions&)> change;
    const char* error;
  };
  // Most cases change one width and leave the rest of the micro model valid, so the message can be
  // tied to that change. The first sits one below the limit of 16, and 32 heads-wise does not
  // split by 3. Zero codec heads must be caught before any division by that number, and get the
  // same message as an uneven split.
  const Case cases[] = {
      {"ldim 15", [](t::ModelOptions& o) { o.ldim = 15; },
       "[Model] qvtts.flow.ldim 15 is below 16; the noise generator draws 16 values at a time"},
      {"heads do not divide", [](t::ModelOptions& o) { o.n_heads = 3; },
       "[Model] qvtts.flow.dim 32 is not a multiple of qvtts.flow.n_heads 3"},
      {"odd head width",
       [](t::ModelOptions& o) {
         // 30 divides evenly by 2, so the multiple check lets it through, and the head width of 15
         // then fails for being odd.
         o.dim = 30;
         o.n_heads = 2;
       },
       "[Model] qvtts.flow.dim / qvtts.flow.n_heads = 15 is odd; rotary embedding needs an even head width"},
      {"codec heads", [](t::ModelOptions& o) { o.tfm_heads = 0; },
       "[Model] qvtts.codec.tfm.dim 16 is not a multiple of qvtts.codec.tfm.n_heads 0"},
      {"outer dim", [](t::ModelOptions& o) { o.outer_dim = 8; },
       "[Model] qvtts.codec.outer_dim 8 differs from qvtts.codec.tfm.dim 16"},
      {"zero ratio",
       [](t::ModelOptions& o) {
         // The zero comes second, so checking the first ratio alone would miss it.
         o.ratios = {4, 0};
       },
       "[Model] qvtts.codec.ratios holds 0; every ratio must be 1 or more"},
  };
  for (const Case& c : cases) {
    // Each case starts from a new copy, so changes do not add up.
    t::ModelOptions o = t::micro_model();
    c.change(o);
    EXPECT_EQ(init_error(write(o, "widths.gguf")), c.error) << c.name;
  }
}

TEST_F(ModelReader, VocabularyRules) {
  t::ModelOptions o = t::micro_model();
  // The list mixes special tokens, two byte pieces, one that merely begins like a byte piece
  // ("<0x41>x"), and "the" twice, at ids 7 and 12.
  o.tokens = {"<unk>", "<s>", "</s>", "<pad>", "<0x41>", "<0x0A>", "hi", "the", "<0x41>x", "hello", "a", "b", "the"};
  o.scores = {0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -2.0f, -3.0f, -25.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  const qvtts::Vocabulary& v = ctx->vocab;
  EXPECT_EQ(v.pieces.size(), 13u);
  EXPECT_EQ(v.pieces[0], "<unk>");
  // The table is indexed by byte value and gives the token id, or -1 for a byte without a piece of
  // its own.
  EXPECT_EQ(v.byte_table[0x41], 4);
  EXPECT_EQ(v.byte_table[0x0A], 5);
  EXPECT_EQ(v.byte_table[0x42], -1);
  // Special tokens and byte pieces stay out of the text map, so input text that happens to spell
  // "<s>" cannot turn into the control token.
  for (const char* special : {"<unk>", "<s>", "</s>", "<pad>", "<0x41>"})
    EXPECT_FALSE(v.piece_map.contains(special)) << special;
  // For a repeated piece the first id wins: 7, not 12.
  EXPECT_EQ(v.piece_map.at("the"), 7);
  EXPECT_EQ(v.piece_map.at("<0x41>x"), 8);
  // "<0x41>x" has 7 bytes and is the longest piece in the text map.
  EXPECT_EQ(v.longest_piece, 7u);
  // The unknown score is 10 below the lowest score: -25.5 - 10 = -35.5.
  EXPECT_FLOAT_EQ(v.unknown_score, -35.5f);
  // The later duplicate is missing from the map but keeps its own score, so ids and scores stay
  // aligned.
  EXPECT_FLOAT_EQ(v.scores[12], 5.0f);

  o.scores.assign(o.tokens.size(), 1.0f);
  ctx = open(write(o, "positive.gguf"));
  ASSERT_TRUE(ctx);
  // With all scores at 1 the result is -10 and not 1 - 10 = -9, so the minimum is taken with 0
  // included.
  EXPECT_FLOAT_EQ(ctx->vocab.unknown_score, -10.0f);

  // One score fewer than there are tokens would leave the last id without a score, so the load is
  // refused.
  o.scores.resize(o.tokens.size() - 1);
  EXPECT_EQ(init_error(write(o, "short.gguf")), "[Tokenizer] tokenizer.ggml.scores has 12 entries for 13 tokens");
}

// A byte piece has exactly six bytes, "<0x", two places for digits and ">". "<0x7>>" fits because
// the digit reading stops at the first ">" and yields 7, while "<0x4>" has five bytes and
// "<0x411>" seven. Lower-case digits count as well.
TEST(BytePiece, OneOrTwoHexDigitsInSixBytes) {
  const std::pair<const char*, int> cases[] = {{"<0x41>", 0x41}, {"<0x0A>", 0x0A}, {"<0xff>", 0xFF}, {"<0x7>>", 7},
                                               {"<0xG1>", -1},   {"<0x411>", -1},  {"<0x4>", -1},    {"0x41>>", -1}};
  for (const auto& [piece, value] : cases) {
    const auto got = qvtts::byte_piece_value(piece);
    // -1 can stand for "no byte piece" because a real value lies between 0 and 255.
    EXPECT_EQ(got ? int{*got} : -1, value) << piece;
  }
}

}  // namespace
}  // namespace qvtts_model_file_test
}  // namespace qv::voice_native_sys
