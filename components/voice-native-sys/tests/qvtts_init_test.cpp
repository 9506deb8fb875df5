// qv/voice_native_sys/qvtts_init_test.cpp - the engine's C interface: parameter checks, device
// and thread choice, the load log, release of half-built contexts, the per-thread last error,
// log lines and the folding of the runtime's log fragments.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/engine_log_impl.hpp"

namespace qv::voice_native_sys {
namespace qvtts_init_test {
namespace {

using testing::EngineTest;
using testing::LogLine;
namespace t = qv::testing;

using Init = EngineTest;

// Each refusal leaves its reason in the last error and returns null, while the log stays empty.
// The no-backend failure further down behaves differently: it puts its message in both places.
TEST_F(Init, RefusesMissingParamsAndForeignAbiVersionsWithoutLogging) {
  EXPECT_EQ(qvt_init(nullptr), nullptr);
  EXPECT_STREQ(qvt_last_error(), "qvt_init: params or model_path is NULL");
  qvt_init_params p;
  qvt_init_default_params(&p);
  // Default parameters carry no model path, so they are refused with the same message as a null
  // pointer.
  EXPECT_EQ(qvt_init(&p), nullptr);
  EXPECT_STREQ(qvt_last_error(), "qvt_init: params or model_path is NULL");
  const std::string path = write(t::micro_model());
  p.model_path = path.c_str();
  // Versions 0 and 3 lie just outside the accepted range of 1 to 2. The path is valid by now, so
  // the version alone can cause the refusal.
  for (const int version : {0, 3}) {
    p.abi_version = version;
    EXPECT_EQ(qvt_init(&p), nullptr);
    EXPECT_EQ(qvt_last_error(), "qvt_init: abi_version " + std::to_string(version) + " outside [1, 2]");
  }
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(Init, DefaultsAreTheDocumentedOnes) {
  qvt_init_params p;
  qvt_init_default_params(&p);
  EXPECT_EQ(p.abi_version, 2);
  EXPECT_TRUE(p.flash_attn);
  EXPECT_FALSE(p.fp16_clamp);
  EXPECT_EQ(p.device, nullptr);
  EXPECT_EQ(p.n_threads, 0);
  qvt_tts_params s;
  qvt_tts_default_params(&s);
  EXPECT_EQ(s.abi_version, 2);
  EXPECT_EQ(s.temperature, -1.0f);
  EXPECT_EQ(s.lsd_steps, 1);
  EXPECT_EQ(s.eos_threshold, -4.0f);
  EXPECT_EQ(s.frames_after_eos, -1);
  EXPECT_EQ(s.max_chunk_tokens, 50);
  EXPECT_EQ(s.seed, -1);
  EXPECT_STREQ(qvt_version(), "a652f0c (2026-10-12)");
  // Both calls must accept a null context: the rate comes back as 0 and the free does nothing that
  // a caller has to guard against.
  EXPECT_EQ(qvt_sample_rate(nullptr), 0);
  qvt_free(nullptr);
}

TEST_F(Init, LoadsTheMicroModelAndReportsFlashAttentionOffOnTheCpu) {
  const std::string path = write(t::micro_model());
  qvt_init_params p;
  qvt_init_default_params(&p);
  p.model_path = path.c_str();
  // A fixed count makes the backend log line below the same on every machine, whatever its number
  // of processors.
  p.n_threads = 2;
  qvt_context* ctx = qvt_init(&p);
  ASSERT_NE(ctx, nullptr) << qvt_last_error();
  EXPECT_EQ(qvt_sample_rate(ctx), 800);
  // The defaults ask for flash attention, so false here shows that init changes the stored option
  // to fit the CPU backend instead of copying the request.
  EXPECT_FALSE(ctx->options.flash_attn);
  EXPECT_EQ(ctx->backend->n_threads(), 2);
  qvt_free(ctx);
  EXPECT_TRUE(log_.contains("[Load] Backend: CPU (2 threads)"));
  EXPECT_TRUE(
      log_.contains("[Load] " + path + ": flow 2 layers x 32, head 2 x 32, 2 time conds, Codec 800 Hz / 12.5 Hz"));
  EXPECT_TRUE(log_.contains("[Load] Flash attention: off, FP16 clamp: off"));
  EXPECT_TRUE(log_.contains_prefix("[Load] Ready in "));
  EXPECT_TRUE(log_.contains_prefix("[WeightCtx] Loaded "));
}

TEST_F(Init, DeviceNamesAreReadFromVersionTwoOn) {
  const std::string path = write(t::micro_model());
  qvt_init_params p;
  qvt_init_default_params(&p);
  p.model_path = path.c_str();
  p.n_threads = 1;
  p.device = "MTL0";
  // With version 1 the device field is ignored: "MTL0" is set, yet the load succeeds. The loop
  // below passes the same string with version 2 and gets a refusal, so the version alone decides
  // whether the field is read.
  p.abi_version = 1;
  qvt_context* ctx = qvt_init(&p);
  EXPECT_NE(ctx, nullptr) << qvt_last_error();
  qvt_free(ctx);
  for (const char* device : {"MTL0", "CUDA0"}) {
    // The previous round logged the same "no backend" line, which would satisfy the check below if
    // it were still there.
    log_.clear();
    p.abi_version = 2;
    p.device = device;
    EXPECT_EQ(qvt_init(&p), nullptr);
    EXPECT_STREQ(qvt_last_error(), "qvt_init: no backend");
    EXPECT_TRUE(log_.contains(std::string("[Load] device ") + device + " not available"));
    EXPECT_TRUE(log_.contains("qvt_init: no backend"));
  }
  p.device = "CPU";
  ctx = qvt_init(&p);
  EXPECT_NE(ctx, nullptr) << qvt_last_error();
  qvt_free(ctx);
}

// The count is processors / 2 in whole numbers, raised to 1 if it comes out lower: 7 gives 3,
// while 0 and 1 both give 0 and are raised to 1.
TEST(ThreadRule, HalfTheProcessorsAndAtLeastOne) {
  const std::pair<std::size_t, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {7, 3}, {10, 5}, {16, 8}};
  for (const auto& [processors, threads] : cases) {
    EXPECT_EQ(qvtts::default_thread_count(processors), threads) << processors;
  }
}

TEST_F(Init, AContextFailingHalfWayIsReleasedAndTheFileClosed) {
  t::ModelOptions o = t::micro_model();
  // The file opens and its keys are complete, so loading gets as far as the codec's convolutions
  // before it fails with a context partly built.
  o.omit_tensors = {"codec.downsample.conv.conv.weight"};
  const std::string path = write(o);
  EXPECT_EQ(init_error(path), "[GGUF] tensor 'codec.downsample.conv.conv.weight' not found (conv load)");
  EXPECT_TRUE(log_.contains("[GGUF] tensor 'codec.downsample.conv.conv.weight' not found (conv load)"));
  // For a file that cannot be opened, the caller gets a general message with the path, and the
  // more exact reason goes to the log. The missing tensor above reports its exact reason in both
  // places.
  EXPECT_EQ(init_error((folder_ / "absent.gguf").string()),
            "qvt_init: cannot load " + (folder_ / "absent.gguf").string());
  EXPECT_TRUE(log_.contains("[GGUF] Cannot open " + (folder_ / "absent.gguf").string()));
}

TEST(LastError, IsKeptPerThreadAndNeverCut) {
  qvt_set_error("main %d", 1);
  std::string other;
  std::thread([&] {
    // A new thread starts with an empty message even though the main thread has already set one.
    EXPECT_STREQ(qvt_last_error(), "");
    qvt_set_error("%s", std::string(700, 'x').c_str());
    // The text is copied while the thread still runs, because the returned pointer refers to that
    // thread's own message and must not be used after the thread ends.
    other = qvt_last_error();
  }).join();
  EXPECT_EQ(other, std::string(700, 'x'));
  EXPECT_STREQ(qvt_last_error(), "main 1");
}

TEST(EngineLog, ALongLineArrivesWhole) {
  testing::LogCapture log;
  const std::string long_text(600, 'y');
  // The formatted line has 6 + 600 + 4 = 610 characters and must come out as one call with nothing
  // cut off.
  qvt_log(QVT_LOG_WARN, "start %s end", long_text.c_str());
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, QVT_LOG_WARN);
  EXPECT_EQ(lines[0].text, "start " + long_text + " end");
}

// Levels in the expected lines are the C interface's numbers: debug and info both become 1,
// warning 2 and error 3.
struct SinkCase {
  const char* name;
  std::vector<std::pair<LogLevel, std::string>> fragments;
  std::vector<LogLine> expected;
};

// The first A is passed on at once and later copies are only counted. B ends the run, so the total
// comes out before B and includes the first copy: A, A, A, B gives "3 times total". A run that
// nothing ends stays unreported, as in the last case. A line split over fragments waits for its
// newline and here takes level 3 from the error fragment, not level 1 from the first.
TEST(LogSink, FoldsRepeatsAndJoinsFragments) {
  const std::string dedup = "[Dedup] Previous line repeated ";
  const SinkCase cases[] = {
      {"A,A,A,B",
       {{LogLevel::Info, "A\n"}, {LogLevel::Info, "A\n"}, {LogLevel::Info, "A\n"}, {LogLevel::Info, "B\n"}},
       {{1, "[GGML] A"}, {1, dedup + "3 times total"}, {1, "[GGML] B"}}},
      {"A,A,B",
       {{LogLevel::Info, "A\n"}, {LogLevel::Info, "A\n"}, {LogLevel::Warn, "B\n"}},
       {{1, "[GGML] A"}, {1, dedup + "2 times total"}, {2, "[GGML] B"}}},
      {"A,B", {{LogLevel::Error, "A\n"}, {LogLevel::Debug, "B\n"}}, {{3, "[GGML] A"}, {1, "[GGML] B"}}},
      {"split line",
       {{LogLevel::Info, "first half, "}, {LogLevel::Error, "second half\n"}},
       {{3, "[GGML] first half, second half"}}},
      {"open run never reported", {{LogLevel::Info, "A\nA\nA\n"}}, {{1, "[GGML] A"}}},
  };
  for (const SinkCase& c : cases) {
    std::vector<LogLine> got;
    // A new sink for each case keeps an open run or an unfinished line from leaking into the next
    // one.
    qvtts::LogSink sink([&](int level, const std::string& line) { got.push_back({level, line}); });
    for (const auto& [level, fragment] : c.fragments) sink.feed(level, fragment);
    // The sizes must match before the loop below may index both lists with the same counter.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].level, c.expected[i].level) << c.name << " line " << i;
      EXPECT_EQ(got[i].text, c.expected[i].text) << c.name << " line " << i;
    }
  }
}

TEST(CppApi, CodesBecomeErrorsCarryingTheLastError) {
  EXPECT_TRUE(qvt_check(QVT_OK));
  // The message is set once and read back for four codes in turn, so qvt_check must leave it in
  // place when it copies it into the error.
  qvt_set_error("prefill: graph compute failed on CPU");
  const std::pair<std::int32_t, Code> cases[] = {{QVT_ERR_INVALID_ARGUMENT, Code::EngineInvalidArgument},
                                                 {QVT_ERR_COMPUTE, Code::EngineCompute},
                                                 {QVT_ERR_NO_MEMORY, Code::EngineNoMemory},
                                                 {QVT_ERR_CANCELLED, Code::EngineCancelled}};
  for (const auto& [code, expected] : cases) {
    const auto r = qvt_check(code);
    // This has to stop the test, since error() may be read only from a failed result.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, expected);
    EXPECT_EQ(r.error().detail, "prefill: graph compute failed on CPU");
  }
}

}  // namespace
}  // namespace qvtts_init_test
}  // namespace qv::voice_native_sys
