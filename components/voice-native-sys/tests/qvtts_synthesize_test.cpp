// qv/voice_native_sys/qvtts_synthesize_test.cpp - synthesis runs on the synthetic models: the
// failure codes, the end-of-speech rule and frame budget, decode batching and the skipped first
// frame, output record and callback, debug dumps, determinism and streaming order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace qv::voice_native_sys {
namespace qvtts_synthesize_test {
namespace {

using testing::EngineTest;
namespace t = qv::testing;

// Runs whole syntheses on tiny generated models and checks what the caller gets back: return code,
// error text, record, callback audio, log lines and dump files. A test first calls start, which
// opens a model, loads a matching voice and hooks the fresh context; params then builds a request
// around that voice, so it must come second. Listener gathers audio from the callback and timing
// from the two hooks, which is how the order of prefill, steps and audio becomes visible. The log
// and the listener keep what earlier runs left until a test resets them. Most sample counts rest
// on one rule: a chunk of N frames yields (N - 1) * 64 samples.
constexpr std::size_t kSamplesPerFrame = 64;  // micro: 800 Hz at 12.5 frames per second
// Nine tokens: seven whole words, "▁hello" again and the full stop.
constexpr const char* kNineTokens = "hello world the is a hola mundo hello";

// Lets a unique_ptr hand the voice back to the library's own release call instead of delete.
struct VoiceFree {
  void operator()(qvt_voice* v) const { qvt_voice_free(v); }
};
using VoicePtr = std::unique_ptr<qvt_voice, VoiceFree>;

// The samples of a filled record are released with std::free, so delete would be the wrong match
// for them.
struct AudioFree {
  void operator()(float* p) const { std::free(p); }
};

// What on_audio saw, and when.
struct Listener {
  std::vector<std::size_t> sizes;
  std::vector<float> samples;
  // The default of -1 equals no call index, so the callback then answers true each time.
  int stop_at_call = -1;  // answer false on this call (0-based)
  int steps = 0;          // frame steps so far (from the hook)
  // Stays -1 until audio arrives, which tells "no audio at all" apart from "audio before the first
  // step".
  int steps_at_first_audio = -1;
  // Entry i is the number of audio calls made before prefill i. A value above 0 at entry 1 means
  // audio went out before the second chunk began.
  std::vector<std::size_t> calls_at_prefill;

  // Static so that it fits a plain function pointer; the listener itself travels through the user
  // pointer.
  static bool receive(const float* s, std::uint64_t n, void* user) {
    auto* self = static_cast<Listener*>(user);
    // Must run before the push_back below, because an empty size list is what marks the first
    // call.
    if (self->sizes.empty()) self->steps_at_first_audio = self->steps;
    self->sizes.push_back(n);
    self->samples.insert(self->samples.end(), s, s + n);
    // The size is already recorded, so size - 1 is the 0-based index of this call: with
    // stop_at_call = 0 the first call stores its samples and then answers false.
    return static_cast<int>(self->sizes.size()) - 1 != self->stop_at_call;
  }
};

// Fixture that owns one context, one voice and one listener at a time. start may be called again
// within a test; it replaces the context and the voice but leaves the listener's contents alone.
class Synthesis : public EngineTest {
 protected:
  // A context on the model and the voice "alba" of 4 frames for it.
  void start(t::ModelOptions o, int threads = 1, const std::string& name = "model.gguf") {
    // Tests that open several models pass a different name for each, which also keeps the voices
    // files apart.
    ctx_ = open(write(o, name), threads);
    ASSERT_TRUE(ctx_);
    t::VoicesOptions vo;
    // The voice must have the model's shape. A differing layer count alone is enough for synthesis
    // to refuse it, as the argument test shows.
    vo.dim = o.dim;
    vo.n_layers = o.n_layers;
    const std::string voices = (folder_ / ("voices-" + name)).string();
    ASSERT_TRUE(t::write_voices(voices, vo));
    voice_.reset(qvt_voice_named(ctx_.get(), voices.c_str(), "alba"));
    ASSERT_TRUE(voice_) << qvt_last_error();
    // Hooks belong to the context, so each start has to install them again. They reach listener_
    // through this, and assigning a fresh Listener to it keeps the hooks valid because the object
    // stays where it is.
    ctx_->hooks.on_frame_step = [this] { ++listener_.steps; };
    ctx_->hooks.on_prefill = [this](std::size_t) { listener_.calls_at_prefill.push_back(listener_.sizes.size()); };
  }

  // The request only borrows the text, the voice and the listener, so all three must outlive the
  // synthesis call. Temperature 0 and a fixed seed are the baseline; the tests about noise raise
  // the temperature themselves.
  qvt_tts_params params(const char* text) {
    qvt_tts_params p;
    qvt_tts_default_params(&p);
    p.text = text;
    p.voice = voice_.get();
    p.temperature = 0.0f;
    p.seed = 7;
    p.on_audio = &Listener::receive;
    p.user_data = &listener_;
    return p;
  }

  // The chunk log line of chunk i (1-based) of n.
  std::string chunk_line(std::size_t i, std::size_t n) {
    // The first matching line wins, so a test that runs twice must clear the log in between or it
    // reads the line of the earlier run. Without a match the result is empty.
    const std::string prefix = "[TTS] chunk " + std::to_string(i) + "/" + std::to_string(n) + ": ";
    for (const auto& l : log_.lines()) {
      if (l.text.starts_with(prefix)) return l.text;
    }
    return {};
  }
  // "N frames, EOS at E" of a chunk line.
  static std::string frames_part(const std::string& line) {
    // Searches from the end so that an earlier timing in the line does not match, then skips the
    // four characters of the separator. A line without it comes back whole, so a failed comparison
    // prints it.
    const auto at = line.rfind("ms, ");
    return at == std::string::npos ? line : line.substr(at + 4);
  }

  QvtContextPtr ctx_;
  VoicePtr voice_;
  Listener listener_;
};

// The raised bias makes the end-of-speech logit pass at the first frame where it counts, frame 6.
// With the plain micro model these tests see no end of speech, and the frame budget ends the
// chunk.
t::ModelOptions eos_at_six() {
  t::ModelOptions o = t::micro_model();
  o.eos_bias = 20.0f;
  return o;
}

TEST_F(Synthesis, ArgumentChecksComeFirstAndLeaveTheRecordAlone) {
  start(t::micro_model());
  // A copy that differs from the valid voice in its layer count alone, so nothing else can cause
  // the refusal.
  qvt_voice other = *voice_;
  other.n_layers = 3;
  const std::string missing = "qvt_synthesize: missing context, params, text, voice or output";
  struct Case {
    const char* what;
    std::function<void(qvt_tts_params&)> change;
    bool null_ctx;
    std::string error;
  };
  const Case cases[] = {
      {"no context", [](qvt_tts_params&) {}, true, missing},
      {"no text", [](qvt_tts_params& p) { p.text = nullptr; }, false, missing},
      {"no voice", [](qvt_tts_params& p) { p.voice = nullptr; }, false, missing},
      {"no output", [](qvt_tts_params& p) { p.on_audio = nullptr; }, false, missing},
      {"abi 3", [](qvt_tts_params& p) { p.abi_version = 3; }, false, "qvt_synthesize: abi_version 3 outside [1, 2]"},
      {"abi 0", [](qvt_tts_params& p) { p.abi_version = 0; }, false, "qvt_synthesize: abi_version 0 outside [1, 2]"},
      {"other model", [&other](qvt_tts_params& p) { p.voice = &other; }, false,
       "qvt_synthesize: voice built for another model"},
      {"lsd 0", [](qvt_tts_params& p) { p.lsd_steps = 0; }, false,
       "qvt_synthesize: lsd_steps and max_chunk_tokens must be >= 1"},
      {"budget 0", [](qvt_tts_params& p) { p.max_chunk_tokens = 0; }, false,
       "qvt_synthesize: lsd_steps and max_chunk_tokens must be >= 1"},
  };
  // The checks run before the mutex: they answer while another thread holds it.
  const std::lock_guard held(ctx_->mutex);
  // The lock is held until the test ends, so the calls need a thread of their own. If a check
  // waited for the mutex, join would never return.
  std::thread caller([&] {
    for (const Case& c : cases) {
      qvt_tts_params p = params("hello");
      c.change(p);
      // Marker values; the pointer is never followed. Finding 5 still in n_samples shows that a
      // refused call did not write to the record.
      qvt_audio out{reinterpret_cast<float*>(0x10), 5, 6, 7};
      // Output counts as missing only when there is neither a callback nor a record, so the case
      // that clears the callback has to drop the record too.
      qvt_audio* record = p.on_audio != nullptr ? &out : nullptr;
      EXPECT_EQ(qvt_synthesize(c.null_ctx ? nullptr : ctx_.get(), &p, record), QVT_ERR_INVALID_ARGUMENT) << c.what;
      EXPECT_EQ(std::string(qvt_last_error()), c.error) << c.what;
      EXPECT_EQ(out.n_samples, 5) << c.what;
    }
    EXPECT_EQ(qvt_synthesize(ctx_.get(), nullptr, nullptr), QVT_ERR_INVALID_ARGUMENT);
  });
  caller.join();
}

// Unlike the refused arguments above, blank text is noticed after the record has been reset: the
// marker pointer turns into null and the count into 0.
TEST_F(Synthesis, AnEmptyTextZeroesTheRecord) {
  start(t::micro_model());
  qvt_tts_params p = params(" \t  ");
  qvt_audio out{reinterpret_cast<float*>(0x10), 5, 6, 7};
  EXPECT_EQ(qvt_synthesize(ctx_.get(), &p, &out), QVT_ERR_INVALID_ARGUMENT);
  EXPECT_STREQ(qvt_last_error(), "qvt_synthesize: empty text");
  EXPECT_EQ(out.samples, nullptr);
  EXPECT_EQ(out.n_samples, 0);
}

TEST_F(Synthesis, FailuresInsideTheRunEndItWithTheirCode) {
  // Swaps one arena for a context with room for two tensors, so that the graph built in that slot
  // cannot be allocated. The slot is captured by value because the returned function outlives this
  // call.
  const auto tiny_arena = [](std::size_t slot) {
    return [slot](qvt_context& c) { c.arenas[slot] = std::make_unique<Context>(ContextParams{.max_tensors = 2}); };
  };
  struct Case {
    const char* what;
    std::function<void(qvt_context&)> inject;
    int code;
    std::string error;
  };
  const Case cases[] = {
      {"prefill", tiny_arena(qvtts::kPrefillGraph), QVT_ERR_COMPUTE, "prefill: graph allocation failed"},
      {"step", tiny_arena(qvtts::kStepGraph), QVT_ERR_COMPUTE, "step: graph allocation failed"},
      {"decode", tiny_arena(qvtts::kDecodeGraph), QVT_ERR_COMPUTE, "decode: graph allocation failed"},
      {"cache",
       [](qvt_context& c) {
         // Stands in for the cache allocation and reports failure. This case expects the
         // out-of-memory code, where the arena cases expect the compute code.
         c.hooks.kv_allocator = [](Backend&, Context&) -> std::expected<std::unique_ptr<Buffer>, Status> {
           return std::unexpected(Status::AllocFailed);
         };
       },
       QVT_ERR_NO_MEMORY, "qvt_synthesize: KV cache allocation failed"},
  };
  for (const Case& c : cases) {
    // A new context per case keeps an injected failure from reaching the next one. The injection
    // must follow start, which would otherwise replace the damaged context.
    start(eos_at_six(), 1, std::string(c.what) + ".gguf");
    c.inject(*ctx_);
    qvt_tts_params p = params("hello world");
    qvt_audio out{};
    EXPECT_EQ(qvt_synthesize(ctx_.get(), &p, &out), c.code) << c.what;
    EXPECT_EQ(std::string(qvt_last_error()), c.error) << c.what;
    EXPECT_EQ(out.samples, nullptr) << c.what;
    // Summary lines open with the length in seconds. A short run of, say, 11 frames at 12.5 per
    // second would read 0.88, hence this prefix.
    EXPECT_FALSE(log_.contains_prefix("[TTS] 0.")) << c.what;  // no summary line
  }
}

TEST_F(Synthesis, ACallbackAnsweringFalseCancelsTheRun) {
  start(eos_at_six());
  // Refuses the very first piece of audio.
  listener_.stop_at_call = 0;
  qvt_tts_params p = params("hello world. hola mundo.");
  // "hello world." is three tokens, so a budget of 3 puts each sentence in a chunk of its own and
  // leaves a second chunk that must not begin.
  p.max_chunk_tokens = 3;
  qvt_audio out{};
  EXPECT_EQ(qvt_synthesize(ctx_.get(), &p, &out), QVT_ERR_CANCELLED);
  EXPECT_STREQ(qvt_last_error(), "qvt_synthesize: cancelled");
  EXPECT_EQ(listener_.sizes.size(), 1u);
  EXPECT_EQ(listener_.calls_at_prefill.size(), 1u);  // the second chunk never started
  // Audio the callback already took is not handed out through the record as well.
  EXPECT_EQ(out.samples, nullptr);
  EXPECT_EQ(out.n_samples, 0);
}

TEST_F(Synthesis, EndOfSpeechCountsFromFrameSixAndStopsFramesAfterIt) {
  struct Case {
    std::optional<std::int32_t> model_f;
    std::int32_t param_f;
    const char* text;
    std::string frames;
  };
  // Default F is the word-count class + 2: 5 below five words, 3 from five on.
  int run = 0;
  // The chunk uses 6 + F frames. An F of 0 is a real setting and gives 6 frames; -1 asks for the
  // default, which is the model's own value if it has one (1 gives 7), else the value by word
  // count (5 gives 11, 3 gives 9).
  for (const Case& c : {Case{{}, 0, "hello world", "6 frames, EOS at 6"}, Case{{}, 2, "hello world", "8 frames, EOS at 6"},
                        Case{{}, -1, "hello world", "11 frames, EOS at 6"},
                        Case{{}, -1, "hello world the is a", "9 frames, EOS at 6"},
                        Case{1, -1, "hello world", "7 frames, EOS at 6"}}) {
    t::ModelOptions o = eos_at_six();
    o.frames_after_eos = c.model_f;
    start(o, 1, "case" + std::to_string(++run) + ".gguf");
    log_.clear();
    listener_ = {};
    qvt_tts_params p = params(c.text);
    p.frames_after_eos = c.param_f;
    ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK) << qvt_last_error();
    EXPECT_EQ(frames_part(chunk_line(1, 1)), c.frames) << c.text;
    // stoi stops at the first non-digit, so "11 frames, EOS at 6" yields 11 and the listener must
    // hold 10 * 64 = 640 samples.
    const auto used = static_cast<std::size_t>(std::stoi(c.frames));
    EXPECT_EQ(listener_.samples.size(), (used - 1) * kSamplesPerFrame) << c.text;
  }
}

// Reads one dump: an int32 count of dimensions, that many int32 sizes, then the float32 values,
// all in the machine's byte order. A [6, 16] dump is therefore 4 + 8 + 384 bytes.
std::vector<float> read_dump(const std::string& path, std::vector<std::int32_t>& dims) {
  std::ifstream in(path, std::ios::binary);
  std::int32_t n = 0;
  in.read(reinterpret_cast<char*>(&n), 4);
  // For a file that cannot be opened n stays 0. The count below is then 1, the read of that one
  // value fails, and the stream check reports the path.
  dims.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  in.read(reinterpret_cast<char*>(dims.data()), static_cast<std::streamsize>(4 * dims.size()));
  std::size_t count = 1;
  for (const auto d : dims) count *= static_cast<std::size_t>(d);
  std::vector<float> v(count);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(4 * count));
  EXPECT_TRUE(in) << path;
  // Nothing may follow the values, so sizes that are too small for the data are caught as well.
  EXPECT_EQ(in.peek(), EOF) << path;
  return v;
}

TEST_F(Synthesis, AnEndOfSpeechAtFrameEWithThreeFramesAfterUsesEPlusThreeFrames) {
  // Logits of a run that never stops, read from the "eos" dump; a threshold just below the
  // largest of them puts the end of speech at its frame E (E = 20 and F = 3 give 23 frames).
  t::ModelOptions o = t::micro_model();
  o.eos_bias = 0.0f;
  start(o);
  qvt_tts_params p = params(kNineTokens);
  // No logit gets this high, so the first run goes on to its budget and dumps a logit for each of
  // its 63 steps.
  p.eos_threshold = 1e30f;
  const std::string dumps = (folder_ / "dumps").string();
  std::filesystem::create_directory(dumps);
  p.dump_dir = dumps.c_str();
  ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK) << qvt_last_error();
  std::vector<std::int32_t> dims;
  const auto eos = read_dump(dumps + "/eos.bin", dims);
  ASSERT_EQ(eos.size(), 63u);
  // Logits before index 6 cannot end speech, so the search starts there. Leaving out the last four
  // keeps E at 58 or less, so that E + 3 is at most 61 and the budget of 63 does not cut the run
  // short.
  const auto top = std::max_element(eos.begin() + 6, eos.end() - 4);
  const auto e = static_cast<int>(top - eos.begin());
  // The largest logit between frame 6 and the peak. When the peak is frame 6 itself that range
  // would be empty and could not be dereferenced, so it is widened by one element and the next
  // line picks another threshold.
  const float below = *std::max_element(eos.begin() + 6, top == eos.begin() + 6 ? top + 1 : top);
  // The threshold may equal an earlier logit, so the expected E holds only if speech ends on a
  // logit strictly above the threshold. The first of several equal peaks is taken, which leaves
  // each earlier logit lower.
  p.eos_threshold = top == eos.begin() + 6 ? *top - 1.0f : below;
  p.frames_after_eos = 3;
  p.dump_dir = nullptr;
  log_.clear();
  // Same text, seed and temperature as before, so the logits repeat up to the new stopping point.
  ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK);
  EXPECT_EQ(frames_part(chunk_line(1, 1)), std::to_string(e + 3) + " frames, EOS at " + std::to_string(e));
}

TEST_F(Synthesis, WithoutEndOfSpeechTheBudgetEndsTheChunkAndDecodesGrow) {
  start(t::micro_model());
  qvt_tts_params p = params(kNineTokens);
  ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK) << qvt_last_error();
  const auto lines = log_.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const testing::LogLine& l) {
    // This warning numbers chunks from 0, while the chunk line checked below numbers them from 1.
    return l.level == QVT_LOG_WARN && l.text == "[TTS] chunk 0 reached 63 frames without EOS";
  }));
  EXPECT_TRUE(chunk_line(1, 1).starts_with("[TTS] chunk 1/1: 9 tokens, prefill "));
  EXPECT_EQ(frames_part(chunk_line(1, 1)), "63 frames, EOS at -1");
  // Decodes of 1 (all skipped), 2, 4, 8, then 16 frames; the rest at the end.
  const std::vector<std::size_t> want{2 * kSamplesPerFrame, 4 * kSamplesPerFrame, 8 * kSamplesPerFrame,
                                      16 * kSamplesPerFrame, 16 * kSamplesPerFrame, 16 * kSamplesPerFrame};
  EXPECT_EQ(listener_.sizes, want);
  EXPECT_EQ(listener_.samples.size(), 62 * kSamplesPerFrame);
  // The first step's frame is decoded and dropped, and the next decode waits for two more frames,
  // so audio first appears after 1 + 2 = 3 steps.
  EXPECT_EQ(listener_.steps_at_first_audio, 3);
}

TEST_F(Synthesis, TheRecordReceivesWhatTheCallbackSaw) {
  start(eos_at_six());
  qvt_tts_params p = params("hello world. hola mundo.");
  p.max_chunk_tokens = 3;
  // End of speech at frame 6 plus 4 more frames makes 10 per chunk.
  p.frames_after_eos = 4;
  qvt_audio out{};
  ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, &out), QVT_OK) << qvt_last_error();
  const std::unique_ptr<float, AudioFree> owned(out.samples);
  EXPECT_EQ(out.sample_rate, 800);
  EXPECT_EQ(out.channels, 1);
  // Two chunks of 10 frames, each without its first frame.
  ASSERT_EQ(out.n_samples, static_cast<std::int32_t>(2 * 9 * kSamplesPerFrame));
  EXPECT_EQ(std::vector<float>(out.samples, out.samples + out.n_samples), listener_.samples);
  EXPECT_EQ(listener_.calls_at_prefill.size(), 2u);
  // The first chunk's audio reached the caller before the second chunk was prefilled.
  EXPECT_GT(listener_.calls_at_prefill[1], 0u);
  // The summary counts all 20 frames, 20 / 12.5 = 1.60 s, although the 1152 samples handed over
  // last 1.44 s.
  EXPECT_TRUE(log_.contains_prefix("[TTS] 1.60 s of audio in "));

  // Without a callback the record alone gets the audio.
  p.on_audio = nullptr;
  qvt_audio alone{};
  ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, &alone), QVT_OK);
  const std::unique_ptr<float, AudioFree> owned_alone(alone.samples);
  // The listener was not called this time and still holds the first run, so this compares two runs
  // with equal settings.
  EXPECT_EQ(std::vector<float>(alone.samples, alone.samples + alone.n_samples), listener_.samples);
}

TEST_F(Synthesis, DumpsWriteTheirFilesAndAnUnwritableFolderIsOnlyLogged) {
  start(eos_at_six());
  const std::string dumps = (folder_ / "dumps").string();
  std::filesystem::create_directory(dumps);
  qvt_tts_params p = params("hello world");
  p.frames_after_eos = 0;
  p.dump_dir = dumps.c_str();
  qvt_audio out{};
  ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, &out), QVT_OK) << qvt_last_error();
  const std::unique_ptr<float, AudioFree> owned(out.samples);
  std::vector<std::int32_t> dims;
  // Voice keys lie layer after layer, each 4 frames of 32 values, so the first layer is the first
  // 128 values.
  EXPECT_EQ(read_dump(dumps + "/voice-k0.bin", dims), std::vector<float>(voice_->keys.begin(), voice_->keys.begin() + 4 * 32));
  EXPECT_EQ(dims, (std::vector<std::int32_t>{4, 32}));
  // Skipping the first layer leaves exactly the last one only because this model has two.
  EXPECT_EQ(read_dump(dumps + "/voice-v-last.bin", dims), std::vector<float>(voice_->values.begin() + 4 * 32, voice_->values.end()));
  const auto ids = read_dump(dumps + "/prompt-ids.bin", dims);
  EXPECT_EQ(dims, (std::vector<std::int32_t>{3}));
  // Dumps hold floats only, so token ids are written as floats. The three ids are the two words
  // and the added full stop.
  EXPECT_EQ(ids[0], static_cast<float>(ctx_->vocab.piece_map.at("\xE2\x96\x81hello")));
  // Read for its shape alone, though read_dump also checks that the file is complete.
  read_dump(dumps + "/text-embed.bin", dims);
  EXPECT_EQ(dims, (std::vector<std::int32_t>{3, 32}));
  read_dump(dumps + "/step0-hidden.bin", dims);
  EXPECT_EQ(dims, (std::vector<std::int32_t>{32}));
  const auto first = read_dump(dumps + "/step0-latent.bin", dims);
  const auto latents = read_dump(dumps + "/latents.bin", dims);
  EXPECT_EQ(dims, (std::vector<std::int32_t>{6, 16}));
  // Latents are stored frame after frame, 16 values each, so the first 16 must be the latent of
  // step 0.
  EXPECT_EQ(std::vector<float>(latents.begin(), latents.begin() + 16), first);
  read_dump(dumps + "/eos.bin", dims);
  // One more logit than there are latents: the step that detects the end, index 6, writes its
  // logit but adds no frame when F is 0.
  EXPECT_EQ(dims, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(read_dump(dumps + "/output-audio.bin", dims), std::vector<float>(out.samples, out.samples + out.n_samples));
  // Each dump also logs its shape and its first four values with six decimals.
  const std::regex line(R"(\[Debug\] latents: \[6, 16\] first4:( -?\d+\.\d{6}){4})");
  const auto lines = log_.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const testing::LogLine& l) { return std::regex_match(l.text, line); }));

  const std::string nowhere = (folder_ / "missing").string();
  p.dump_dir = nowhere.c_str();
  // A folder that cannot be written costs an error line but not the synthesis.
  EXPECT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK);
  const auto after = log_.lines();
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const testing::LogLine& l) {
    return l.level == QVT_LOG_ERROR && l.text == "[Debug] Cannot write " + nowhere + "/eos.bin";
  }));
}

TEST_F(Synthesis, TheSameSeedGivesTheSameAudioOnAnyThreadCount) {
  std::vector<std::vector<float>> runs;
  for (const int threads : {1, 4}) {
    start(t::micro_model(), threads, std::string("t").append(std::to_string(threads)).append(".gguf"));
    for (int repeat = 0; repeat < 2; ++repeat) {
      listener_ = {};
      qvt_tts_params p = params("hello world");
      // With temperature 1 the seed matters to the output; otherwise equal audio would say nothing
      // about the noise.
      p.temperature = 1.0f;
      p.seed = 1234;
      ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK) << qvt_last_error();
      runs.push_back(listener_.samples);
    }
  }
  // Four empty runs would also compare equal, so audio has to exist first.
  ASSERT_FALSE(runs[0].empty());
  // The comparison is exact, not within a tolerance: splitting the work over 4 threads must not
  // change a single sample.
  for (const auto& r : runs) EXPECT_EQ(r, runs[0]);
}

TEST_F(Synthesis, SeedMinusOneDrawsANewSeedEachRunAndNamesIt) {
  start(t::micro_model());
  std::vector<std::string> seeds;
  std::vector<std::vector<float>> audio;
  const std::regex summary(R"(\[TTS\] .* seed (\d+))");
  for (int run = 0; run < 2; ++run) {
    // Otherwise the second pass would find the first run's summary again and collect its seed
    // twice.
    log_.clear();
    listener_ = {};
    qvt_tts_params p = params("hello world");
    p.temperature = 1.0f;
    p.seed = -1;
    ASSERT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK);
    for (const auto& l : log_.lines()) {
      std::smatch m;
      // The whole line has to match, so the seed must be the last thing in the summary.
      if (std::regex_match(l.text, m, summary)) seeds.push_back(m[1]);
    }
    audio.push_back(listener_.samples);
  }
  // Fatal on purpose, since the next lines index both entries.
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_NE(seeds[0], seeds[1]);
  EXPECT_NE(audio[0], audio[1]);
}

TEST_F(Synthesis, ChunksContinueOneNoiseStream) {
  // "hola mundo." as the second chunk of a run sounds unlike the same chunk spoken alone: the
  // noise runs on from the first chunk instead of starting again.
  start(eos_at_six());
  // Each call starts from an empty listener and the same seed. The check inside is EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  const auto speak = [this](const char* text) {
    listener_ = {};
    qvt_tts_params p = params(text);
    p.temperature = 1.0f;
    p.seed = 99;
    p.frames_after_eos = 0;
    p.max_chunk_tokens = 3;
    EXPECT_EQ(qvt_synthesize(ctx_.get(), &p, nullptr), QVT_OK);
    return listener_.samples;
  };
  const auto both = speak("hello world. hola mundo.");
  const auto first = speak("hello world.");
  const auto second = speak("hola mundo.");
  // F is 0, so a chunk has 6 frames and loses the first: 5 * 64 = 320 samples.
  const std::size_t chunk = 5 * kSamplesPerFrame;
  ASSERT_EQ(both.size(), 2 * chunk);
  // Equal first chunks show that the seed is honoured, so the difference in the second comes from
  // where the noise stream stands.
  EXPECT_EQ(std::vector<float>(both.begin(), both.begin() + chunk), first);
  EXPECT_NE(std::vector<float>(both.begin() + chunk, both.end()), second);
}

}  // namespace
}  // namespace qvtts_synthesize_test
}  // namespace qv::voice_native_sys
