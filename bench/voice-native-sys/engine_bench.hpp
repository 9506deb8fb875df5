// engine_bench.hpp - what the speech engine's benchmarks share: a context on a model file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qv/voice_native_sys/qvtts.hpp"

namespace qv::voice_native_sys::bench {

// A context on `model` with `threads` engine threads; ends the process when it cannot be made.
inline QvtContextPtr open_context(const std::string& model, int threads) {
  qvt_init_params p;
  qvt_init_default_params(&p);
  p.model_path = model.c_str();
  p.n_threads = threads;
  auto ctx = qvt_open(p);
  if (!ctx) {
    std::fprintf(stderr, "qvt_init failed: %s\n", ctx.error().detail.c_str());
    std::exit(1);
  }
  return std::move(*ctx);
}

}  // namespace qv::voice_native_sys::bench
