// tensor_mul_mat_bench - GFLOP/s of mul_mat for F32, F16, Q8_0 and Q4_K weights at 1 and 2
// threads, with 1, 16 and 128 activation columns, weights cold; and the F32 product at 2 threads
// against 1 while another program spins on every processor the bench may use.
//
// Each case rotates over enough distinct copies of its weight matrix to make a working set of
// at least 256 MiB, so every product reads its weights from memory. Weights are set through the
// backend's matrix upload, as the engine's loader sets them. All memory is written before timing
// (first touch of fresh pages is slow). For single columns the counter "bw_frac" is the weight
// bytes read per second as a fraction of this machine's read bandwidth, measured at start by
// summing a 256 MiB buffer on one pinned thread. Shapes are K x M (K the shared dimension).
// Cases run three times, interleaved; the goals at the end compare medians of the same run
// (run it on two processors, e.g. taskset -c 2,3). On a processor with AVX-512 the F32 and Q4_K
// cases also run, at one thread, on the kernel set of 32-byte registers alone ("mul_mat_avx2"),
// the one processors without AVX-512 take, with their goals against that set's own F32.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <random>
#include <vector>

#include "qv/bench/figures.hpp"
#include "qv/voice_native_sys/backend.hpp"
#include "qv/voice_native_sys/ops.hpp"

namespace vns = qv::voice_native_sys;

namespace {

constexpr std::size_t kWorkingSet = 256u << 20;
constexpr std::chrono::milliseconds kSharedWarmUp{300};
double g_read_bandwidth = 0.0;  // bytes per second, set once by main before any case runs
cpu_set_t g_all_cpus;           // the process's processors at start, before main pins itself

// Pins the calling thread to the first processor it may use: the one the backends' worker pools
// leave to the caller (worker i takes the i-th).
void pin_to_first_cpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    return;
  }
}

// Another program on the bench's processors: one spinning child process per processor, each
// free to move between all of them, until destroyed.
class Spinners {
 public:
  Spinners() {
    for (int i = CPU_COUNT(&g_all_cpus); i > 0; --i) {
      const pid_t pid = fork();
      if (pid == 0) {
        sched_setaffinity(0, sizeof g_all_cpus, &g_all_cpus);
        for (;;) asm volatile("" ::: "memory");
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Spinners() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;

 private:
  std::vector<pid_t> pids_;
};

__attribute__((target("avx2"))) double sum_buffer(const float* p, std::size_t n) {
  __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
  for (std::size_t i = 0; i + 32 <= n; i += 32) {
    a0 = _mm256_add_ps(a0, _mm256_load_ps(p + i));
    a1 = _mm256_add_ps(a1, _mm256_load_ps(p + i + 8));
    a2 = _mm256_add_ps(a2, _mm256_load_ps(p + i + 16));
    a3 = _mm256_add_ps(a3, _mm256_load_ps(p + i + 24));
  }
  const __m256 s = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
  float lanes[8];
  _mm256_storeu_ps(lanes, s);
  double total = 0;
  for (float v : lanes) total += v;
  return total;
}

double measure_read_bandwidth(vns::Backend& backend) {
  auto buffer = backend.alloc_buffer(kWorkingSet);
  if (!buffer) return 0.0;
  auto* p = static_cast<float*>((*buffer)->base());
  const std::size_t n = kWorkingSet / sizeof(float);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<float>(i & 7);
  double best = 0.0;
  for (int rep = 0; rep < 6; ++rep) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sum_buffer(p, n));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::max(best, static_cast<double>(kWorkingSet) / s);
  }
  return best;
}

// The weight copies of one (kernel set, type, K, M), kept while consecutive cases use them (the
// set decides the layout the matrix upload gives them).
struct WeightSet {
  vns::Isa isa;
  vns::DType type;
  std::int64_t k, m;
  vns::Context ctx{vns::ContextParams{4096}};
  std::unique_ptr<vns::Buffer> buffer;
  std::vector<vns::Tensor*> copies;
  std::size_t bytes_each = 0;
};

std::unique_ptr<WeightSet> g_weights;

WeightSet& weights_for(vns::Backend& backend, vns::DType type, std::int64_t k, std::int64_t m) {
  if (g_weights && g_weights->isa == backend.isa() && g_weights->type == type && g_weights->k == k &&
      g_weights->m == m) {
    return *g_weights;
  }
  g_weights.reset();
  auto w = std::make_unique<WeightSet>();
  w->isa = backend.isa();
  w->type = type;
  w->k = k;
  w->m = m;
  w->bytes_each = vns::type_row_bytes(type, k) * static_cast<std::size_t>(m);
  const std::size_t n = std::max<std::size_t>(2, (kWorkingSet + w->bytes_each - 1) / w->bytes_each);
  for (std::size_t i = 0; i < n; ++i) w->copies.push_back(w->ctx.new_tensor_2d(type, k, m));
  auto buffer = backend.alloc_ctx_tensors(w->ctx);
  w->buffer = std::move(*buffer);
  std::vector<float> values(static_cast<std::size_t>(k * m));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (float& v : values) v = dist(rng);
  std::vector<std::uint8_t> encoded(w->bytes_each);
  const std::size_t row = vns::type_row_bytes(type, k);
  for (std::int64_t r = 0; r < m; ++r) {
    vns::type_traits(type)->from_float(values.data() + r * k, encoded.data() + static_cast<std::size_t>(r) * row, k);
  }
  for (vns::Tensor* t : w->copies) {
    if (backend.matrix_set(*t, encoded.data()) != vns::Status::Success) std::abort();
  }
  g_weights = std::move(w);
  return *g_weights;
}

// By thread count: the best kernel set's backends, and the AVX2-only set's where that differs.
std::unique_ptr<vns::Backend> g_backends[3];
std::unique_ptr<vns::Backend> g_avx2_backends[3];

void bench_mul_mat(benchmark::State& state, vns::DType type, std::int64_t k, std::int64_t m, bool shared, bool avx2) {
  const std::int64_t n = state.range(0);
  const int threads = static_cast<int>(state.range(1));
  vns::Backend& backend = avx2 ? *g_avx2_backends[threads] : *g_backends[threads];
  WeightSet& w = weights_for(backend, type, k, m);

  vns::Context arena(vns::ContextParams{8192});
  vns::Tensor* x = arena.new_tensor_2d(vns::DType::F32, k, n);
  std::vector<vns::Tensor*> outs;
  std::vector<vns::Graph> graphs(w.copies.size());
  for (std::size_t i = 0; i < w.copies.size(); ++i) {
    outs.push_back(vns::mul_mat(arena, w.copies[i], x));
    graphs[i].build_forward_expand(outs.back());
  }
  // Input and output live in one small buffer shared by every copy's graph.
  const std::size_t x_bytes = vns::n_bytes(*x);
  auto io = backend.alloc_buffer(x_bytes + vns::n_bytes(*outs[0]));
  auto* base = static_cast<std::uint8_t*>((*io)->base());
  x->data = base;
  for (vns::Tensor* o : outs) o->data = base + x_bytes;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (std::int64_t i = 0; i < k * n; ++i) reinterpret_cast<float*>(base)[i] = dist(rng);
  std::memset(base + x_bytes, 0, vns::n_bytes(*outs[0]));
  if (backend.graph_compute(graphs[0]) != vns::Status::Success) {
    state.SkipWithError("compute failed");
    return;
  }

  std::size_t next = 1;
  std::optional<Spinners> spinners;
  if (shared) {
    // Products run untimed under the load first, long enough for the pool to judge its widths:
    // the figure is the steady throughput of a machine that stays busy.
    spinners.emplace();
    const auto until = std::chrono::steady_clock::now() + kSharedWarmUp;
    while (std::chrono::steady_clock::now() < until) {
      benchmark::DoNotOptimize(backend.graph_compute(graphs[next]));
      next = next + 1 == graphs.size() ? 0 : next + 1;
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(backend.graph_compute(graphs[next]));
    next = next + 1 == graphs.size() ? 0 : next + 1;
  }
  spinners.reset();
  const double flops = 2.0 * static_cast<double>(k) * static_cast<double>(m) * static_cast<double>(n);
  state.counters["GFLOPs"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  if (n == 1 && g_read_bandwidth > 0) {
    state.counters["GBps"] = benchmark::Counter(static_cast<double>(w.bytes_each) * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bw_frac"] = benchmark::Counter(static_cast<double>(w.bytes_each) / g_read_bandwidth,
                                                   benchmark::Counter::kIsIterationInvariantRate);
  }
}

struct Shape {
  std::int64_t k, m;
};
constexpr Shape kShapes[] = {{1024, 1024}, {1024, 3072}, {1024, 4096}, {4096, 1024}};
constexpr Shape kSharedShape{1024, 1024};

std::string shape_text(Shape s) { return std::to_string(s.k) + "x" + std::to_string(s.m); }

std::string case_name(std::string_view family, vns::DType type, Shape s, std::int64_t cols, int threads) {
  return std::string(family) + "/" + std::string(vns::tensor_type_name(type)) + "/" + shape_text(s) +
         "/cols:" + std::to_string(cols) + "/threads:" + std::to_string(threads) + "/min_time:0.200/real_time";
}

void register_cases() {
  const vns::DType types[] = {vns::DType::F32, vns::DType::F16, vns::DType::Q8_0, vns::DType::Q4_K};
  for (vns::DType type : types) {
    for (const Shape s : kShapes) {
      const std::string name = "mul_mat/" + std::string(vns::tensor_type_name(type)) + "/" + shape_text(s);
      benchmark::RegisterBenchmark(name.c_str(), bench_mul_mat, type, s.k, s.m, false, false)
          ->ArgNames({"cols", "threads"})
          ->ArgsProduct({{1, 16, 128}, {1, 2}})
          ->UseRealTime()
          ->MinTime(0.2);
    }
  }
  if (g_avx2_backends[1]) {
    for (vns::DType type : {vns::DType::F32, vns::DType::Q4_K}) {
      for (const Shape s : kShapes) {
        const std::string name = "mul_mat_avx2/" + std::string(vns::tensor_type_name(type)) + "/" + shape_text(s);
        benchmark::RegisterBenchmark(name.c_str(), bench_mul_mat, type, s.k, s.m, false, true)
            ->ArgNames({"cols", "threads"})
            ->ArgsProduct({{1, 16, 128}, {1}})
            ->UseRealTime()
            ->MinTime(0.2);
      }
    }
  }
  const std::string shared = "mul_mat_shared/f32/" + shape_text(kSharedShape);
  benchmark::RegisterBenchmark(shared.c_str(), bench_mul_mat, vns::DType::F32, kSharedShape.k, kSharedShape.m, true,
                               false)
      ->ArgNames({"cols", "threads"})
      ->ArgsProduct({{16, 128}, {1, 2}})
      ->UseRealTime()
      ->MinTime(0.2);
}

void print_goals(const qv::bench::FiguresReporter& r) {
  const auto gflops = [&](std::string_view family, vns::DType type, Shape s, std::int64_t cols, int threads) {
    return r.figure(case_name(family, type, s, cols, threads), "GFLOPs");
  };
  for (const std::int64_t cols : {16, 128}) {
    for (const Shape s : kShapes) {
      const std::string what = "f32 " + shape_text(s) + ", " + std::to_string(cols) + " columns: 2 threads / 1";
      qv::bench::print_ratio(what, gflops("mul_mat", vns::DType::F32, s, cols, 2),
                             gflops("mul_mat", vns::DType::F32, s, cols, 1), ">= 1.7");
    }
    const std::string what =
        "f32 " + shape_text(kSharedShape) + ", " + std::to_string(cols) + " columns, shared cores: 2 threads / 1";
    qv::bench::print_ratio(what, gflops("mul_mat_shared", vns::DType::F32, kSharedShape, cols, 2),
                           gflops("mul_mat_shared", vns::DType::F32, kSharedShape, cols, 1), ">= 1.0");
  }
  const auto q4_k_goals = [&](std::string_view family, const std::string& set, Shape s) {
    for (const std::int64_t cols : {16, 128}) {
      const std::string what =
          "q4_K / f32 GFLOPS" + set + ", " + shape_text(s) + ", " + std::to_string(cols) + " columns";
      qv::bench::print_ratio(what, gflops(family, vns::DType::Q4_K, s, cols, 1),
                             gflops(family, vns::DType::F32, s, cols, 1), ">= 1.0");
    }
    qv::bench::print_at_least("q4_K" + set + " " + shape_text(s) + ", 1 column: share of the read bandwidth",
                              r.figure(case_name(family, vns::DType::Q4_K, s, 1, 1), "bw_frac"), "", 2, 0.8);
  };
  for (const Shape s : kShapes) {
    q4_k_goals("mul_mat", "", s);
    if (g_avx2_backends[1]) q4_k_goals("mul_mat_avx2", " (avx2 set)", s);
    const std::string what = "f16 / f32 GFLOPS, " + shape_text(s) + ", 16 columns";
    qv::bench::print_ratio(what, gflops("mul_mat", vns::DType::F16, s, 16, 1),
                           gflops("mul_mat", vns::DType::F32, s, 16, 1), ">= 0.95");
  }
}

}  // namespace

int main(int argc, char** argv) {
  sched_getaffinity(0, sizeof g_all_cpus, &g_all_cpus);
  for (int t : {1, 2}) g_backends[t] = std::move(*vns::Backend::create("CPU", vns::BackendParams{.n_threads = t}));
  if (g_backends[1]->isa() == vns::Isa::Avx512) {
    g_avx2_backends[1] =
        std::move(*vns::Backend::create("CPU", vns::BackendParams{.n_threads = 1, .isa = vns::Isa::Avx2}));
  }
  pin_to_first_cpu();
  g_read_bandwidth = measure_read_bandwidth(*g_backends[1]);
  std::printf("read bandwidth (one thread, 256 MiB sum): %.2f GB/s; kernels: %s\n", g_read_bandwidth * 1e-9,
              std::string(vns::isa_name(g_backends[1]->isa())).c_str());
  register_cases();
  qv::bench::FiguresReporter reporter;
  qv::bench::run_with_figures(argc, argv, reporter);
  print_goals(reporter);
  g_weights.reset();
  return 0;
}
