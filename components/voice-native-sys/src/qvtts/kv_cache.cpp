// qv/voice_native_sys/qvtts/kv_cache.cpp - growth of LatentLM's key/value cache.
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/kv_cache_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

// Grows the cache by replacing it, so after growth the caller must fill earlier rows again. The
// cache is emptied before the new tensors are made and again if their allocation fails, so its
// capacity never counts rows without memory.
void release(KvCache& cache) {
  cache.buffer.reset();
  cache.ctx.reset();
  cache.keys.clear();
  cache.values.clear();
  cache.capacity = 0;
}

}  // namespace

bool ensure_kv_capacity(KvCache& cache, const Hparams& hp, Backend& backend, std::int32_t rows,
                        const KvBufferAllocator& allocate) {
  if (rows <= cache.capacity) return true;
  release(cache);
  // Room for a key and a value tensor per layer, plus two spare.
  cache.ctx = std::make_unique<Context>(ContextParams{.max_tensors = 2 * std::size_t{hp.flow_n_layers} + 2});
  // Rounds up to a whole step: 256 rows stay 256, 257 become 512. The 64-bit sum can't overflow.
  const std::int64_t capacity = (std::int64_t{rows} + kKvCacheStep - 1) / kKvCacheStep * kKvCacheStep;
  for (std::uint32_t i = 0; i < hp.flow_n_layers; ++i) {
    cache.keys.push_back(cache.ctx->new_tensor_2d(DType::F32, hp.flow_dim, capacity));
    cache.values.push_back(cache.ctx->new_tensor_2d(DType::F32, hp.flow_dim, capacity));
  }
  auto buffer = allocate ? allocate(backend, *cache.ctx) : backend.alloc_ctx_tensors(*cache.ctx);
  if (!buffer || !cache.ctx->ok()) {
    qvt_log(QVT_LOG_ERROR, "[LatentLM] KV cache allocation failed (%d rows)", static_cast<int>(capacity));
    release(cache);
    return false;
  }
  cache.buffer = std::move(*buffer);
  // An attention window can reach past the rows written so far; those read as zeros.
  cache.buffer->clear(0);
  cache.capacity = static_cast<std::int32_t>(capacity);
  qvt_log(QVT_LOG_INFO, "[LatentLM] KV cache: %d rows, %.1f MB", cache.capacity,
          static_cast<double>(cache.buffer->size()) / 1048576.0);
  return true;
}

}  // namespace qv::voice_native_sys::qvtts
