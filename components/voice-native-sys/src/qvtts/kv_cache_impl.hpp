// qv/voice_native_sys/qvtts/kv_cache_impl.hpp - LatentLM's key/value cache and the prefill that
// writes a block of rows into it.
//
// The cache holds, per LatentLM layer, F32 keys and values [flow.dim, capacity]: row r belongs to
// sequence position r. It grows in steps of 256 rows and never shrinks; growing drops the old
// contents.
// Lives on: the context's owner, under the context's mutex.
// Errors: false with the reason logged (growth) or set as the last error (prefill).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/context.hpp"
#include "qvtts/model_file_impl.hpp"

struct qvt_context;

namespace qv::voice_native_sys::qvtts {

struct KvCache {
  std::unique_ptr<Context> ctx;
  std::unique_ptr<Buffer> buffer;
  std::vector<Tensor*> keys;
  std::vector<Tensor*> values;
  std::int32_t capacity = 0;
};

inline constexpr std::int32_t kKvCacheStep = 256;

// Places the cache's tensors; the backend's own allocation by default, replaceable in tests.
using KvBufferAllocator = std::function<std::expected<std::unique_ptr<Buffer>, Status>(Backend&, Context&)>;

// True when the cache holds at least `rows` rows afterwards (contents kept when it already did).
[[nodiscard]] bool ensure_kv_capacity(KvCache& cache, const Hparams& hp, Backend& backend, std::int32_t rows,
                                      const KvBufferAllocator& allocate = {});

// Runs n rows at positions start.. start + n - 1 through every LatentLM layer to write their keys
// and values into the cache. Exactly one of `embeddings` (n x flow.dim floats) and `tokens`
// (n ids) is given; `output`, when given, receives the n input rows (for ids: their embeddings).
// The cache must already hold start + n rows.
[[nodiscard]] bool prefill(qvt_context& ctx, const float* embeddings, const std::int32_t* tokens, std::int32_t n,
                           std::int32_t start, float* output);

}  // namespace qv::voice_native_sys::qvtts
