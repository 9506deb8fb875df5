// engine_latentlm_bench - the speech engine on the real-size synthetic "bench" model (LatentLM
// 1024 wide, 6 layers, 16 heads, Q8_0 matrices): qvt_init with the file's pages already read,
// one LatentLM layer for 1 column (a generation step at position 100) and for 50 columns, and a
// 50-token prefill through all layers, each at 1 and 2 threads.
//
// Every case builds its graph afresh per iteration, as the engine does. "os_allocs" counts the
// backend's OS allocations per iteration after the first: a repeated prefill must allocate
// nothing. The model file (about 140 MB) is written once into a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine_bench.hpp"
#include "qv/testing/speech_model.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_native_sys/qvtts.hpp"
#include "qvtts/blocks_impl.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"

namespace vns = qv::voice_native_sys;
namespace qvtts = qv::voice_native_sys::qvtts;

namespace {

std::string g_model;  // path of the bench model, set by main before any case runs

void quiet(qvt_log_level, const char*, void*) {}

vns::QvtContextPtr open_context(int threads) { return vns::bench::open_context(g_model, threads); }

std::vector<float> random_rows(std::size_t n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

void BM_Init(benchmark::State& state) {
  for (auto _ : state) {
    auto ctx = open_context(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(ctx.get());
  }
}

// One LatentLM layer over `columns` rows at positions start.. (start 100 for a single column).
void BM_LatentLayer(benchmark::State& state) {
  const auto columns = state.range(0);
  auto ctx = open_context(static_cast<int>(state.range(1)));
  qvt_context& c = *ctx;
  const std::int64_t dim = c.hparams.flow_dim;
  const std::int64_t start = columns == 1 ? 100 : 0;
  const std::int64_t n_kv = start + columns;
  if (!qvtts::ensure_kv_capacity(c.kv, c.hparams, *c.backend, static_cast<std::int32_t>(n_kv))) {
    state.SkipWithError("KV cache allocation failed");
    return;
  }
  const auto rows = random_rows(static_cast<std::size_t>(dim * columns));
  std::uint64_t allocs_before = 0;
  std::int64_t iteration = 0;
  for (auto _ : state) {
    vns::Context& arena = *c.arenas[qvtts::kStepGraph];
    arena.reset();
    vns::Graph graph(qvtts::kGraphNodes);
    vns::Tensor* x = arena.new_tensor_2d(vns::DType::F32, dim, columns);
    vns::Tensor* pos = arena.new_tensor_1d(vns::kDTypeI32, columns);
    vns::Tensor* idx = arena.new_tensor_1d(vns::kDTypeI64, columns);
    vns::Tensor* mask = arena.new_tensor_2d(vns::DType::F16, n_kv, columns);
    for (vns::Tensor* t : {x, pos, idx, mask}) vns::set_input(*t);
    const qvtts::AttentionInputs in{static_cast<int>(c.hparams.flow_n_heads), c.hparams.flow_max_period, pos, mask};
    const qvtts::LatentCacheInputs cache{c.kv.keys[0], c.kv.values[0], idx, n_kv};
    graph.build_forward_expand(qvtts::transformer_layer(arena, graph, c.weights.lm_layers[0], x, in, cache, c.options));
    if (c.allocators[qvtts::kStepGraph]->alloc_graph(graph) != vns::Status::Success ||
        qvtts::fill_position_inputs(*c.backend, pos, idx, mask, start, columns, n_kv) != vns::Status::Success ||
        c.backend->tensor_set(*x, rows.data(), 0, rows.size() * sizeof(float)) != vns::Status::Success ||
        c.backend->graph_compute(graph) != vns::Status::Success) {
      state.SkipWithError("layer graph failed");
      return;
    }
    if (++iteration == 1) allocs_before = c.backend->stats().os_allocations;
  }
  state.counters["os_allocs"] = static_cast<double>(c.backend->stats().os_allocations - allocs_before);
  state.counters["columns/s"] =
      benchmark::Counter(static_cast<double>(columns), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Prefill50(benchmark::State& state) {
  auto ctx = open_context(static_cast<int>(state.range(0)));
  qvt_context& c = *ctx;
  std::vector<std::int32_t> tokens(50);
  for (std::size_t i = 0; i < tokens.size(); ++i) tokens[i] = static_cast<std::int32_t>(10 + 3 * i);
  if (!qvtts::ensure_kv_capacity(c.kv, c.hparams, *c.backend, 50)) {
    state.SkipWithError("KV cache allocation failed");
    return;
  }
  std::uint64_t allocs_before = 0;
  std::int64_t iteration = 0;
  for (auto _ : state) {
    if (!qvtts::prefill(c, nullptr, tokens.data(), 50, 0, nullptr)) {
      state.SkipWithError(qvt_last_error());
      return;
    }
    if (++iteration == 1) allocs_before = c.backend->stats().os_allocations;
  }
  state.counters["os_allocs"] = static_cast<double>(c.backend->stats().os_allocations - allocs_before);
  state.counters["tokens/s"] = benchmark::Counter(50.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Init)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LatentLayer)->Args({1, 1})->Args({1, 2})->Args({50, 1})->Args({50, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefill50)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qvt_log_set(&quiet, nullptr);
  const qv::testing::TempFolder folder("qv-engine-bench-");
  g_model = (folder / "bench.gguf").string();
  if (!vns::bench::write_bench_model(g_model)) return 1;
  return vns::bench::run_benchmarks(argc, argv);
}
