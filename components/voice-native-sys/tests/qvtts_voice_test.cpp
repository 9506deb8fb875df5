// qv/voice_native_sys/qvtts_voice_test.cpp - voices: named voices and the files that do not fit,
// the reference-audio resampler, cloning from audio (frame counts, the BOS row first), and voice
// state files written, read back and crafted to be malformed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>

#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/resample_impl.hpp"
#include "qvtts/voice_impl.hpp"
#include "qvtts/voice_encoder_impl.hpp"
#include "qvtts_codec_reference.hpp"

namespace qv::voice_native_sys {
namespace qvtts_voice_test {
namespace {

using testing::EngineTest;
namespace t = qv::testing;
namespace ref = reference;

// Deleter for handles the C API hands out, so a voice is released through qvt_voice_free even when
// an ASSERT leaves the test early. unique_ptr skips the deleter for a null handle, so a refused
// voice can be wrapped too.
struct VoiceFree {
  void operator()(qvt_voice* v) const { qvt_voice_free(v); }
};
using VoicePtr = std::unique_ptr<qvt_voice, VoiceFree>;

using Voices = EngineTest;

// The two voices have different lengths, 5 and 3 frames, and the second is requested, so a lookup
// that took the first entry would show in n_frames as well as in the contents. The expected
// tensors are computed again from the same options that wrote the file; the last argument of
// voice_values picks keys (false) or values (true).
TEST_F(Voices, NamedVoiceCopiesBothTensors) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  t::VoicesOptions vo;
  vo.voices = {{"alba", 5, DType::F32}, {"bruno", 3, DType::F32}};
  const std::string path = (folder_ / "voices.gguf").string();
  ASSERT_TRUE(t::write_voices(path, vo));
  VoicePtr v(qvt_voice_named(ctx.get(), path.c_str(), "bruno"));
  ASSERT_TRUE(v) << qvt_last_error();
  EXPECT_EQ(v->n_layers, 2);
  EXPECT_EQ(v->dim, 32);
  EXPECT_EQ(v->n_frames, 3);
  EXPECT_EQ(v->n_heads, 2);
  EXPECT_EQ(v->keys, t::voice_values(vo, vo.voices[1], false));
  EXPECT_EQ(v->values, t::voice_values(vo, vo.voices[1], true));
  EXPECT_TRUE(log_.contains("[Voice] bruno: 3 prompt frames"));
}

// Each file differs from a usable one in a single respect: the name, the element type, the width
// or the layer count. All four are refused with the same message, so the message tells the caller
// the voice does not fit but not why.
TEST_F(Voices, NamedVoiceThatDoesNotFitTheModelIsRefused) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  struct Case {
    const char* what;
    t::VoicesOptions options;
  };
  t::VoicesOptions f16;
  f16.voices = {{"alba", 4, DType::F16}};
  t::VoicesOptions wide;
  wide.dim = 64;
  t::VoicesOptions deep;
  deep.n_layers = 3;
  t::VoicesOptions other;
  other.voices = {{"carla", 4, DType::F32}};
  for (const Case& c : {Case{"missing", other}, Case{"f16", f16}, Case{"width", wide}, Case{"layers", deep}}) {
    // The case name becomes the file name, which keeps the four files apart and lets the expected
    // message identify the one just loaded.
    const std::string path = (folder_ / (std::string(c.what) + ".gguf")).string();
    ASSERT_TRUE(t::write_voices(path, c.options));
    EXPECT_EQ(qvt_voice_named(ctx.get(), path.c_str(), "alba"), nullptr) << c.what;
    EXPECT_EQ(std::string(qvt_last_error()), "voice: no voice 'alba' for this model in " + path) << c.what;
  }
  const std::string absent = (folder_ / "absent.gguf").string();
  EXPECT_EQ(qvt_voice_named(ctx.get(), absent.c_str(), "alba"), nullptr);
  EXPECT_EQ(std::string(qvt_last_error()), "voice: cannot load " + absent);
  // The path does not exist either, yet the error is about arguments: the null context is rejected
  // before the file is considered.
  EXPECT_EQ(qvt_voice_named(nullptr, absent.c_str(), "alba"), nullptr);
  EXPECT_STREQ(qvt_last_error(), "qvt_voice_named: invalid arguments");
}

// Phases and step are the output and input rates divided by their greatest common divisor: 24000
// and 44100 share 300, giving 80 and 147. In each row taps equals twice the half width plus the
// step, for example 2 x 12 + 147 = 171.
TEST(Resampler, PlansAndLengthsFollowTheRates) {
  struct Case {
    std::int32_t in, out;
    std::int64_t phases, step, half_width, taps;
  };
  for (const Case c : {Case{48000, 24000, 1, 2, 13, 28}, Case{16000, 24000, 3, 2, 7, 16},
                       Case{44100, 24000, 80, 147, 12, 171}}) {
    const auto p = qvtts::resampler_plan(c.in, c.out);
    EXPECT_EQ(p.phases, c.phases) << c.in;
    EXPECT_EQ(p.step, c.step) << c.in;
    EXPECT_EQ(p.half_width, c.half_width) << c.in;
    EXPECT_EQ(p.taps, c.taps) << c.in;
  }
  // One sample longer than a second at 16 kHz, so the call that passes 16001 samples stays inside
  // the buffer. Output lengths round up: 16001 x 3 / 2 = 24001.5 becomes 24002.
  const std::vector<float> second(16001, 0.25f);
  EXPECT_EQ(qvtts::resample_reference_audio(second.data(), 16000, 16000, 24000)->size(), 24000u);
  EXPECT_EQ(qvtts::resample_reference_audio(second.data(), 16001, 16000, 24000)->size(), 24002u);
  EXPECT_EQ(qvtts::resample_reference_audio(second.data(), 16000, 48000, 24000)->size(), 8000u);
}

TEST(Resampler, KeepsAToneBelowTheCutoffInPlace) {
  // A 440 Hz tone comes out as the same tone at the new rate, away from the edges.
  for (const auto& [in, out] : {std::pair{16000, 24000}, std::pair{48000, 24000}}) {
    // A quarter of a second at the input rate, which is 6000 output samples for both rate pairs.
    std::vector<float> tone(static_cast<std::size_t>(in / 4));
    for (std::size_t i = 0; i < tone.size(); ++i) {
      tone[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / in));
    }
    const auto got = qvtts::resample_reference_audio(tone.data(), static_cast<std::int64_t>(tone.size()), in, out);
    ASSERT_TRUE(got);
    double worst = 0.0;
    // The first and last 200 outputs are skipped because the filter reaches past the ends of the
    // signal there. Adding 200 on the left, rather than subtracting it from the unsigned size,
    // cannot wrap around for a short result.
    for (std::size_t n = 200; n + 200 < got->size(); ++n) {
      // The expected tone is sampled at the same instant n / out, so a delay counts as an error
      // too. At 24 kHz one sample of shift moves a 440 Hz tone by about 0.115 radians, far more
      // than the 0.02 allowed.
      const double want = std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / out);
      worst = std::max(worst, std::abs((*got)[n] - want));
    }
    EXPECT_LT(worst, 0.02) << in;
  }
}

// The production encoder is compared with a plain reference that takes its weights straight from
// the model file, so a fault in loading the weights would show up as well as one in the
// arithmetic.
TEST_F(Voices, TheEncoderMatchesTheReferenceAcrossManyWindows) {
  // 20 frames of micro audio: 80 encoder positions in windows of 8, then 20 prompt frames.
  const std::string path = write(t::micro_model());
  const auto file = GgufFile::open(path);
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  const qvtts::Hparams& hp = ctx->hparams;
  std::vector<float> audio(20 * 64);
  // The constant 0.1 gives the sine a non-zero mean, so the input is not symmetric around zero.
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.5f * std::sin(0.3f * static_cast<float>(i)) + 0.1f;
  std::vector<float> frames;
  ASSERT_TRUE(qvtts::encode_reference_audio(*ctx, audio, frames)) << qvt_last_error();
  // The shape is filled by position from the hyperparameters the context loaded, so the order here
  // has to follow the field order of CodecShape.
  const ref::CodecShape shape{hp.ldim,        hp.outer_dim,       static_cast<std::size_t>(hp.downsample_stride),
                              hp.tfm_context, hp.tfm_n_heads,     hp.tfm_n_layers,
                              hp.n_residual_layers, hp.dilation_base, hp.tfm_max_period,
                              {hp.ratios.begin(), hp.ratios.end()}};
  const ref::Vec want = ref::codec_encode(*file, shape, audio, hp.tfm_dim, static_cast<std::size_t>(hp.downsample_stride));
  ASSERT_EQ(frames.size(), want.size());
  // Checked apart from the reference length, so that both sides agreeing on a wrong frame count
  // would still fail: 1280 samples at 64 per frame must give 20 rows of flow_dim values.
  ASSERT_EQ(frames.size(), std::size_t{20} * hp.flow_dim);
  EXPECT_LT(ref::max_relative_error(frames, want), 1e-4);
}

// The expected counts include the BOS row: 48000 samples make 25 audio frames and 26 prompt
// frames. 32000 samples at 16 kHz become 48000 at 24 kHz and so end at the same 26.
TEST_F(Voices, CloningCountsFramesAfterPaddingAndPutsTheBosRowFirst) {
  const std::string path = write(t::geometry_model());
  const auto file = GgufFile::open(path);
  auto ctx = open(path);
  ASSERT_TRUE(ctx);
  struct Case {
    std::int32_t samples, rate, frames;
  };
  // 48000 samples are exactly 25 frames of 1920; 48001 pad to 49920 (26); 16 kHz is resampled.
  for (const Case c : {Case{48000, 24000, 26}, Case{48001, 24000, 27}, Case{32000, 16000, 26}}) {
    std::vector<float> audio(static_cast<std::size_t>(c.samples));
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
    VoicePtr v(qvt_voice_from_audio(ctx.get(), audio.data(), c.samples, c.rate));
    ASSERT_TRUE(v) << qvt_last_error();
    EXPECT_EQ(v->n_frames, c.frames) << c.samples;
    // Keys are stored without spare rows: 2 layers, the voice's own frame count, 32 values per
    // row.
    EXPECT_EQ(v->keys.size(), std::size_t{2} * static_cast<std::size_t>(c.frames) * 32);
    // The duration is taken at the caller's rate, so 32000 samples at 16 kHz also print as 2.00 s,
    // and the one extra sample of the second case disappears in the rounding.
    EXPECT_TRUE(log_.contains_prefix("[Voice] 2.00 s of audio -> " + std::to_string(c.frames) + " prompt frames"));
  }
  // Row 0 attends only itself: its keys are those of the BOS row alone.
  std::vector<float> audio(48000, 0.1f);
  VoicePtr v(qvt_voice_from_audio(ctx.get(), audio.data(), 48000, 24000));
  ASSERT_TRUE(v);
  // The reference is run on the BOS row by itself, with no audio rows after it. This is a valid
  // expectation for the full clone because later rows cannot influence row 0; a BOS row placed
  // anywhere else would not match.
  ref::LatentReference r(*file, 2, 2, ctx->hparams.flow_max_period);
  r.run(ctx->bos_before_voice, 32, 0);
  for (std::size_t l = 0; l < 2; ++l) {
    const auto& [k, val] = r.history(l).rows.at(0);
    for (std::size_t i = 0; i < 32; ++i) {
      // Layers lie one after another, each n_frames x 32 values long, so this addresses row 0 of
      // layer l. With 26 frames, layer 1 starts at 832. The tolerance is absolute near zero and
      // relative for large entries.
      EXPECT_NEAR(v->keys[l * v->n_frames * 32 + i], k[i], 1e-4 * (1 + std::abs(k[i])));
      EXPECT_NEAR(v->values[l * v->n_frames * 32 + i], val[i], 1e-4 * (1 + std::abs(val[i])));
    }
  }
  // Each tuple spoils one argument: a zero count, a zero rate, a null pointer. The cast gives the
  // null the same float* type as the others, without which the list elements would have different
  // types.
  for (const auto& [samples, count, rate] : {std::tuple{audio.data(), 0, 24000}, std::tuple{audio.data(), 10, 0},
                                             std::tuple{static_cast<float*>(nullptr), 10, 24000}}) {
    EXPECT_EQ(qvt_voice_from_audio(ctx.get(), samples, count, rate), nullptr);
    EXPECT_STREQ(qvt_last_error(), "qvt_voice_from_audio: invalid arguments");
  }
}

// With no BOS row in the model the same 48000 samples yield 25 frames, one fewer than a clone that
// has the row in front.
TEST_F(Voices, CloningWithoutBosRowAndAFailingCache) {
  t::ModelOptions o = t::geometry_model();
  o.bos_before_voice = false;
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  std::vector<float> audio(48000, 0.1f);
  VoicePtr v(qvt_voice_from_audio(ctx.get(), audio.data(), 48000, 24000));
  ASSERT_TRUE(v) << qvt_last_error();
  EXPECT_EQ(v->n_frames, 25);

  // A second file and context keep the failing allocator away from the context that has just
  // cloned successfully.
  auto fresh = open(write(o, "other.gguf"));
  ASSERT_TRUE(fresh);
  // The hook is installed after the context has opened, so initialisation is unaffected and the
  // failure is met by the clone call, which needs a cache to run the prompt through. The caller
  // must get null and a message, not a partly filled voice.
  fresh->hooks.kv_allocator = [](Backend&, Context&) -> std::expected<std::unique_ptr<Buffer>, Status> {
    return std::unexpected(Status::AllocFailed);
  };
  EXPECT_EQ(qvt_voice_from_audio(fresh.get(), audio.data(), 48000, 24000), nullptr);
  EXPECT_STREQ(qvt_last_error(), "qvt_voice_from_audio: KV cache allocation failed");
}

// Binary mode keeps the bytes as written, without newline translation, since the callers check
// sizes and offsets. A file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Covers both directions: the bytes qvt_voice_save writes are checked against the expected layout,
// then given to qvt_voice_from_state, which must rebuild equal dimensions and bit-equal floats.
TEST_F(Voices, SavedStateReadsBackIntoTheSameVoice) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  t::VoicesOptions vo;
  vo.voices = {{"alba", 7, DType::F32}};
  const std::string voices = (folder_ / "voices.gguf").string();
  ASSERT_TRUE(t::write_voices(voices, vo));
  VoicePtr v(qvt_voice_named(ctx.get(), voices.c_str(), "alba"));
  ASSERT_TRUE(v);
  const std::string path = (folder_ / "alba.state").string();
  ASSERT_EQ(qvt_voice_save(v.get(), path.c_str()), 0) << qvt_last_error();
  const std::string bytes = read_file(path);
  // The file opens with the JSON header's length as a 64-bit integer, followed by the header and
  // then the data. The length must be a multiple of 8, which keeps the data 8-byte aligned in the
  // file.
  std::uint64_t h = 0;
  std::memcpy(&h, bytes.data(), 8);
  EXPECT_EQ(h % 8, 0u);
  // Bytes per layer: 8 for the offset, 8 for the pad entry, then keys and values of 7 rows of 32
  // four-byte floats, 1792 bytes. The sum, 1808, is also where the first cache range ends in the
  // header below.
  const std::size_t g = 16 + 8 * 7 * 32;
  EXPECT_EQ(bytes.size(), 8 + h + 2 * g);
  EXPECT_TRUE(bytes.substr(8).starts_with(
      R"({"transformer.layers.0.self_attn/offset":{"dtype":"I64","shape":[1],"data_offsets":[0,8]},)"
      R"("transformer.layers.0.self_attn/pad":{"dtype":"I64","shape":[1],"data_offsets":[8,16]},)"
      R"("transformer.layers.0.self_attn/cache":{"dtype":"F32","shape":[2,1,7,2,16],"data_offsets":[16,1808]},)"));
  VoicePtr back(qvt_voice_from_state(ctx.get(), bytes.data(), bytes.size()));
  ASSERT_TRUE(back) << qvt_last_error();
  EXPECT_EQ(back->n_layers, v->n_layers);
  EXPECT_EQ(back->dim, v->dim);
  EXPECT_EQ(back->n_frames, v->n_frames);
  EXPECT_EQ(back->keys, v->keys);
  EXPECT_EQ(back->values, v->values);

  // The parent folders do not exist, so the file cannot be created. That is reported as a compute
  // error, while the null voice below is an invalid argument.
  EXPECT_EQ(qvt_voice_save(v.get(), (folder_ / "no" / "such" / "dir").string().c_str()), QVT_ERR_COMPUTE);
  EXPECT_TRUE(std::string(qvt_last_error()).starts_with("voice: cannot write "));
  EXPECT_EQ(qvt_voice_save(nullptr, path.c_str()), QVT_ERR_INVALID_ARGUMENT);
  EXPECT_STREQ(qvt_last_error(), "qvt_voice_save: invalid arguments");
}

// A state file of `layers` layers whose entries can be bent one by one.
struct StateSpec {
  // Equal to the layer count of the model in the malformed-file test, so an untouched spec fits
  // that model and each case fails for its own change.
  int layers = 24;
  // Sets how many floats are written per row, whereas heads is what the header claims; in a
  // well-formed file the product of heads equals dim, as in 2 x 16 = 32.
  std::uint64_t dim = 32;
  std::uint64_t capacity = 4;
  // The number of valid rows. It is below the capacity by default, so raising one layer's offset
  // by one still stays within the capacity.
  std::uint64_t offset = 3;
  int odd_offset_layer = -1;     // this layer's offset is offset + 1
  std::string heads = "2,16";    // shape[3], shape[4]
  std::string capacity_text;     // shape[2] as written, when not the capacity
  std::string dtype = "F32";
  std::uint64_t short_by = 0;    // the cache range ends this many bytes early
  std::uint64_t range_beyond = 0;  // the last range ends this many bytes past the data
};

// Gives each float a value that tells its position, as long as a row has at most 100 entries and a
// half fewer than 1000 rows. Layer 2, half 1, row 119, entry 31 gives 2111931. Floats hold
// integers exactly up to 2^24, which covers the layers whose contents are compared.
float state_value(int layer, int half, std::uint64_t row, std::uint64_t i) {
  return static_cast<float>(layer * 1000000 + half * 100000 + static_cast<int>(row) * 100 + static_cast<int>(i));
}

// Builds a state file by hand, independently of qvt_voice_save: the data block grows layer by
// layer while the header records the ranges. Ranges count from the start of the data, not of the
// file. No pad entry is written, so the reader has to manage without one.
std::string state_file(const StateSpec& s) {
  std::string header = "{";
  std::string data;
  for (int l = 0; l < s.layers; ++l) {
    const std::uint64_t begin = data.size();
    const std::uint64_t offset = s.offset + (l == s.odd_offset_layer ? 1 : 0);
    data.append(reinterpret_cast<const char*>(&offset), 8);
    const std::uint64_t cache = data.size();
    // Half 0 is the keys and half 1 the values, each written at full capacity including the rows
    // past the offset.
    for (int half = 0; half < 2; ++half) {
      for (std::uint64_t r = 0; r < s.capacity; ++r) {
        for (std::uint64_t i = 0; i < s.dim; ++i) {
          const float v = state_value(l, half, r, i);
          data.append(reinterpret_cast<const char*>(&v), 4);
        }
      }
    }
    // Only the range in the header is bent; the data keeps its full size. short_by shortens the
    // cache range of every layer, while range_beyond touches just the last one, whose end is the
    // end of the data, so it points outside the file.
    std::uint64_t end = data.size() - s.short_by;
    if (l == s.layers - 1) end += s.range_beyond;
    // The text replaces the number in the header alone, which allows capacities far too large to
    // write out as data.
    const std::string cap = s.capacity_text.empty() ? std::to_string(s.capacity) : s.capacity_text;
    header += (l ? "," : "") + std::string("\"transformer.layers.") + std::to_string(l) +
              ".self_attn/offset\":{\"dtype\":\"I64\",\"shape\":[1],\"data_offsets\":[" + std::to_string(begin) + "," +
              std::to_string(begin + 8) + "]},\"transformer.layers." + std::to_string(l) +
              ".self_attn/cache\":{\"dtype\":\"" + s.dtype + "\",\"shape\":[2,1," + cap + "," + s.heads +
              "],\"data_offsets\":[" + std::to_string(cache) + "," + std::to_string(end) + "]}";
  }
  header += "}";
  std::string file(8, '\0');
  const std::uint64_t h = header.size();
  std::memcpy(file.data(), &h, 8);
  return file + header + data;
}

// Every case starts from a file that fits the model and changes one thing, so the expected message
// belongs to that change. The layer number in a message is the first layer that does not fit.
TEST_F(Voices, MalformedStateFilesAreRefused) {
  t::ModelOptions o = t::micro_model();
  o.n_layers = 24;
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  const auto with = [](auto change) {
    StateSpec s;
    change(s);
    return state_file(s);
  };
  std::string huge_length = state_file({});
  // Adding the 8 length bytes to this wraps to 0, so a bounds check that computes 8 + length would
  // accept it.
  const std::uint64_t h = ~std::uint64_t{0} - 7;  // 2^64 - 8
  std::memcpy(huge_length.data(), &h, 8);
  std::string bad_json = state_file({});
  // Byte 8 is the header's opening brace; the quote after it becomes a bracket, while the length
  // field stays correct.
  bad_json[9] = '[';
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // Layer 5's offset becomes 4, which still fits the capacity of 4, so it is refused for differing
  // from the other layers; 0 and 5 are refused for their range. A claimed capacity of 5 needs 2 x
  // 5 x 32 x 4 = 1280 bytes where the entry has 1024.
  const Case cases[] = {
      {"short", std::string(5, '\0'), "voice: voice state is too short"},
      {"length 2^64 - 8", huge_length, "voice: voice state has a truncated header"},
      {"length past the end", state_file({}).substr(0, 40), "voice: voice state has a truncated header"},
      {"not JSON", bad_json, "voice: voice state has an invalid header"},
      {"23 layers", with([](StateSpec& s) { s.layers = 23; }),
       "voice: voice state does not match this model (layer 23)"},
      {"layer 5 offset", with([](StateSpec& s) { s.odd_offset_layer = 5; }),
       "voice: voice state has an inconsistent offset"},
      {"offset 0", with([](StateSpec& s) { s.offset = 0; }), "voice: voice state has an inconsistent offset"},
      {"offset past capacity", with([](StateSpec& s) { s.offset = 5; }),
       "voice: voice state has an inconsistent offset"},
      {"other width", with([](StateSpec& s) { s.heads = "2,8"; }),
       "voice: voice state does not match this model (layer 0)"},
      {"other dtype", with([](StateSpec& s) { s.dtype = "F16"; }),
       "voice: voice state does not match this model (layer 0)"},
      // (2^63 + 1) x 32 wraps to 32 in 64 bits.
      {"width product overflow", with([](StateSpec& s) { s.heads = "9223372036854775809,32"; }),
       "voice: voice state does not match this model (layer 0)"},
      // 2 x 2^62 x 32 x 4 wraps to 0 in 64 bits.
      {"capacity overflow", with([](StateSpec& s) { s.capacity_text = "4611686018427387904"; }),
       "voice: voice state does not match this model (layer 0)"},
      {"capacity beyond the entry", with([](StateSpec& s) { s.capacity_text = "5"; }),
       "voice: voice state does not match this model (layer 0)"},
      {"range short of the cache", with([](StateSpec& s) { s.short_by = 4; }),
       "voice: voice state does not match this model (layer 0)"},
      {"range past the data", with([](StateSpec& s) { s.range_beyond = 4; }),
       "voice: voice state does not match this model (layer 23)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qvt_voice_from_state(ctx.get(), c.bytes.data(), c.bytes.size()), nullptr) << c.what;
    EXPECT_EQ(std::string(qvt_last_error()), c.error) << c.what;
  }
  EXPECT_EQ(qvt_voice_from_state(ctx.get(), nullptr, 10), nullptr);
  EXPECT_STREQ(qvt_last_error(), "qvt_voice_from_state: invalid arguments");
}

// The halves are separated by the capacity, not by the offset: values start 300 rows into the
// cache although 120 rows are valid. A reader that went on after row 120 would return keys as
// values.
TEST_F(Voices, StateWithSpareCapacityTakesTheValidRowsOfEachHalf) {
  t::ModelOptions o = t::micro_model();
  o.n_layers = 3;
  auto ctx = open(write(o));
  ASSERT_TRUE(ctx);
  StateSpec s;
  s.layers = 4;  // entries beyond the model's layers are ignored
  s.capacity = 300;
  s.offset = 120;
  const std::string bytes = state_file(s);
  VoicePtr v(qvt_voice_from_state(ctx.get(), bytes.data(), bytes.size()));
  ASSERT_TRUE(v) << qvt_last_error();
  EXPECT_EQ(v->n_frames, 120);
  ASSERT_EQ(v->keys.size(), std::size_t{3} * 120 * 32);
  for (int l = 0; l < 3; ++l) {
    // The first, a middle and the last valid row, each at its first and last entry, are enough to
    // expose a wrong stride or starting point.
    for (std::uint64_t r : {0u, 57u, 119u}) {
      for (std::uint64_t i : {0u, 31u}) {
        // The voice is packed to 120 rows per layer, without the spare ones. For layer 2, row 119,
        // entry 31 this is 359 x 32 + 31 = 11519, the last of its 11520 floats.
        const std::size_t at = (static_cast<std::size_t>(l) * 120 + r) * 32 + i;
        EXPECT_EQ(v->keys[at], state_value(l, 0, r, i));
        EXPECT_EQ(v->values[at], state_value(l, 1, r, i));
      }
    }
  }
}

}  // namespace
}  // namespace qvtts_voice_test
}  // namespace qv::voice_native_sys
