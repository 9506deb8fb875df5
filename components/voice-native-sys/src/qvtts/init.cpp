// qv/voice_native_sys/qvtts/init.cpp - context creation and release, and the default records.
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>

#include "os_impl.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/context_impl.hpp"
#include "qvtts/engine_log_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Creates and frees engine contexts and fills the default parameter records. qvt_init checks its
// record and lets build_context choose a backend, read the model and set up the working state; a
// standard exception on the way becomes the last error and a null result. qvt_free also accepts a
// partly built context, so it doubles as the clean-up after a failed load. The default thread
// count is half the processors but at least one: 8 give 4, 3 give 1.
int default_thread_count(std::size_t processors) {
  if (processors <= 1) return 1;
  return static_cast<int>(processors / 2);
}

namespace {

constexpr std::int32_t kAbiMin = 1;
constexpr std::int32_t kAbiMax = 2;

std::unique_ptr<Backend> create_backend(const char* device, int n_threads) {
  // Without a requested name the first listed device is taken.
  const std::string_view name = device != nullptr ? std::string_view(device) : devices().front().name;
  auto backend = Backend::create(name, BackendParams{.n_threads = n_threads});
  if (backend) return std::move(*backend);
  if (device != nullptr) {
    qvt_log(QVT_LOG_ERROR, "[Load] device %s not available", device);
  } else {
    qvt_log(QVT_LOG_ERROR, "[Load] no backend available");
  }
  qvt_throw("qvt_init: no backend");
}

void build_context(qvt_context& ctx, const qvt_init_params& params, const char* device, int requested_threads) {
  // Comes first so that runtime messages from backend creation already reach the engine's log.
  install_runtime_log_sink();
  // Zero and negative requests both select the default count.
  const int n_threads = requested_threads >= 1 ? requested_threads : default_thread_count(os::allowed_cpus().size());
  // The backend must exist before the weights and the codec state, which are created on it.
  ctx.backend = create_backend(device, n_threads);
  qvt_log(QVT_LOG_INFO, "[Load] Backend: %s (%d threads)", std::string(ctx.backend->name()).c_str(), n_threads);
  // On a CPU backend this stays off even when requested, as it is by the default record.
  ctx.options.flash_attn = params.flash_attn && ctx.backend->device().type != DeviceType::Cpu;
  ctx.options.fp16_clamp = params.fp16_clamp;

  std::optional<GgufFile> file = open_gguf_file(params.model_path);
  if (!file) qvt_throw("qvt_init: cannot load %s", params.model_path);
  ctx.hparams = read_hparams(*file);
  ctx.vocab = read_vocabulary(*file);
  load_weights(ctx.weights, ctx.hparams, ctx.vocab.pieces.size(), *file, *ctx.backend);
  if (ctx.hparams.bos_before_voice) ctx.bos_before_voice = load_host_tensor(*file, "latent_lm.bos_before_voice");
  // The file is needed up to here, for the weights and the optional voice tensor; closing it now
  // releases it before the codec state is created.
  file.reset();

  create_codec_state(ctx.codec, ctx.weights, ctx.hparams, *ctx.backend);
  // Allocators and arenas share their indexes: run_frame_step takes kStepGraph from both.
  for (auto& allocator : ctx.allocators) allocator = std::make_unique<GraphAllocator>(*ctx.backend);
  for (auto& arena : ctx.arenas) arena = std::make_unique<Context>(ContextParams{.max_tensors = kGraphNodes});
}

}  // namespace
}  // namespace qv::voice_native_sys::qvtts

extern "C" {

void qvt_init_default_params(qvt_init_params* params) {
  if (params == nullptr) return;
  // Clears the whole record first, so that padding and fields not assigned below are zero too.
  std::memset(params, 0, sizeof *params);
  params->abi_version = 2;
  params->model_path = nullptr;
  params->flash_attn = true;
  params->fp16_clamp = false;
  params->device = nullptr;
  params->n_threads = 0;
}

void qvt_tts_default_params(qvt_tts_params* params) {
  if (params == nullptr) return;
  std::memset(params, 0, sizeof *params);
  params->abi_version = 2;
  params->temperature = -1.0f;
  params->lsd_steps = 1;
  params->eos_threshold = -4.0f;
  params->frames_after_eos = -1;
  params->max_chunk_tokens = 50;
  params->seed = -1;
}

qvt_context* qvt_init(const qvt_init_params* params) {
  using namespace qv::voice_native_sys::qvtts;
  if (params == nullptr || params->model_path == nullptr) {
    qvt_set_error("qvt_init: params or model_path is NULL");
    return nullptr;
  }
  if (params->abi_version < kAbiMin || params->abi_version > kAbiMax) {
    qvt_set_error("qvt_init: abi_version %d outside [%d, %d]", params->abi_version, kAbiMin, kAbiMax);
    return nullptr;
  }
  const auto started = std::chrono::steady_clock::now();
  // A version 1 caller gets the default device and thread count; the two fields are not even read
  // from its record.
  const bool v2 = params->abi_version >= 2;
  const char* device = v2 ? params->device : nullptr;
  const int threads = v2 ? params->n_threads : 0;
  // Declared outside the try block so that the handler can free a partly built context. If the
  // allocation itself throws, it is still null, which qvt_free accepts.
  qvt_context* ctx = nullptr;
  // Exceptions must not cross the C interface, so the load runs inside this block.
  try {
    ctx = new qvt_context;
    build_context(*ctx, *params, device, threads);
  } catch (const std::exception& e) {
    qvt_set_error("%s", e.what());
    qvt_log(QVT_LOG_ERROR, "%s", e.what());
    qvt_free(ctx);
    return nullptr;
  }
  const Hparams& hp = ctx->hparams;
  qvt_log(QVT_LOG_INFO, "[Load] %s: flow %d layers x %d, head %d x %d, %d time conds, Codec %d Hz / %.1f Hz",
          params->model_path, static_cast<int>(hp.flow_n_layers), static_cast<int>(hp.flow_dim),
          static_cast<int>(hp.head_depth), static_cast<int>(hp.head_dim), static_cast<int>(hp.n_time_conds),
          static_cast<int>(hp.sample_rate), static_cast<double>(hp.frame_rate));
  qvt_log(QVT_LOG_INFO, "[Load] Flash attention: %s, FP16 clamp: %s", ctx->options.flash_attn ? "on" : "off",
          ctx->options.fp16_clamp ? "on" : "off");
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
  qvt_log(QVT_LOG_INFO, "[Load] Ready in %.0f ms", elapsed.count());
  return ctx;
}

void qvt_free(qvt_context* ctx) {
  if (ctx == nullptr) return;
  // Whatever depends on the backend goes before it: graph allocators and arenas, then the cache,
  // codec and weight buffers, and the backend last. Plain deletion would follow the order of the
  // members' declaration instead.
  for (auto& allocator : ctx->allocators) allocator.reset();
  for (auto& arena : ctx->arenas) arena.reset();
  ctx->kv.buffer.reset();
  ctx->kv.ctx.reset();
  ctx->kv.keys.clear();
  ctx->kv.values.clear();
  ctx->kv.capacity = 0;
  ctx->codec.buffer.reset();
  ctx->codec.ctx.reset();
  ctx->weights.buffer.reset();
  ctx->weights.ctx.reset();
  ctx->backend.reset();
  delete ctx;
}

int32_t qvt_sample_rate(const qvt_context* ctx) {
  // Null gives 0, which no loaded model reports as its rate.
  if (ctx == nullptr) return 0;
  return static_cast<int32_t>(ctx->hparams.sample_rate);
}

}  // extern "C"
