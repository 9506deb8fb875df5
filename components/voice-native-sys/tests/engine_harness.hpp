// qv/voice_native_sys/engine_harness.hpp - what the engine tests share: captured engine log lines,
// synthetic model files in a temporary folder, and contexts opened on them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qv/testing/speech_model.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_native_sys/qvtts.hpp"

namespace qv::voice_native_sys::testing {

struct LogLine {
  int level;
  std::string text;
};

// Collects every engine log line while alive.
class LogCapture {
 public:
  LogCapture() { qvt_log_set(&LogCapture::receive, this); }
  ~LogCapture() { qvt_log_set(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
  }
  bool contains(const std::string& text) {
    const auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const LogLine& l) { return l.text == text; });
  }
  bool contains_prefix(const std::string& prefix) {
    const auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const LogLine& l) { return l.text.starts_with(prefix); });
  }

 private:
  static void receive(qvt_log_level level, const char* text, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    const std::lock_guard lock(self->mutex_);
    self->lines_.push_back({level, text});
  }

  std::mutex mutex_;  // the runtime's sink may log from worker threads
  std::vector<LogLine> lines_;
};

class EngineTest : public ::testing::Test {
 protected:
  std::string write(const qv::testing::ModelOptions& options, const std::string& name = "model.gguf") {
    const std::string path = (folder_ / name).string();
    const auto written = qv::testing::write_model(path, options);
    EXPECT_TRUE(written) << (written ? "" : written.error());
    return path;
  }

  // A context on `path`, with the thread count given (0: the default rule).
  QvtContextPtr open(const std::string& path, int n_threads = 1, bool fp16_clamp = false) {
    qvt_init_params p;
    qvt_init_default_params(&p);
    p.model_path = path.c_str();
    p.n_threads = n_threads;
    p.fp16_clamp = fp16_clamp;
    auto ctx = qvt_open(p);
    EXPECT_TRUE(ctx) << (ctx ? "" : ctx.error().detail);
    return ctx ? std::move(*ctx) : QvtContextPtr{};
  }

  // The last error of a qvt_init on `path` that must fail.
  std::string init_error(const std::string& path) {
    qvt_init_params p;
    qvt_init_default_params(&p);
    p.model_path = path.c_str();
    p.n_threads = 1;
    qvt_context* ctx = qvt_init(&p);
    EXPECT_EQ(ctx, nullptr);
    qvt_free(ctx);
    return qvt_last_error();
  }

  LogCapture log_;
  qv::testing::TempFolder folder_{"qv-engine-"};
};

}  // namespace qv::voice_native_sys::testing
