// qv/voice_native_sys/backend.cpp - the CPU backend: OS buffers, transfers and graph compute.
#include "qv/voice_native_sys/backend.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "backend_impl.hpp"
#include "compute_impl.hpp"
#include "kernels_impl.hpp"
#include "log_impl.hpp"
#include "ops_impl.hpp"
#include "os_impl.hpp"
#include "thread_pool_impl.hpp"

namespace qv::voice_native_sys {

std::span<const DeviceInfo> devices() {
  // Built on the first call and kept for the life of the process, so the returned span stays
  // valid.
  static const std::array<DeviceInfo, 1> kDevices{DeviceInfo{"CPU", os::cpu_brand(), DeviceType::Cpu}};
  return kDevices;
}

// `size` is what was asked for and `mapped` what the OS mapping takes; the destructor needs the
// latter. Sharing the counters lets a buffer outlive its backend and still settle its account.
Buffer::Buffer(void* base, std::size_t size, std::size_t mapped, std::shared_ptr<BackendCounters> counters)
    : base_(base), size_(size), mapped_(mapped), counters_(std::move(counters)) {}

Buffer::~Buffer() {
  // An empty buffer from alloc_ctx_tensors has no mapping and was never counted.
  if (base_ == nullptr) return;
  os::unmap_pages(base_, mapped_);
  counters_->live_bytes.fetch_sub(mapped_, std::memory_order_relaxed);
}

void Buffer::clear(std::uint8_t value) {
  if (base_ != nullptr) std::memset(base_, value, size_);
}

// Members are initialised in the order the class declares them, so isa_ must be declared before
// kernels_, and n_threads_ before pool_.
Backend::Backend(const BackendParams& params)
    : isa_(resolve_isa(params.isa)),
      n_threads_(std::max(1, params.n_threads)),
      kernels_(&kernel_table(isa_)),
      pool_(std::make_unique<ThreadPool>(n_threads_)),
      counters_(std::make_shared<BackendCounters>()) {}

Backend::~Backend() = default;

std::expected<std::unique_ptr<Backend>, Status> Backend::create(std::string_view device, const BackendParams& params) {
  if (device != "CPU") {
    log_message(LogLevel::Error, "backend: unknown device {}", device);
    return std::unexpected(Status::InvalidArgument);
  }
  if (params.n_threads < 1) {
    log_message(LogLevel::Error, "backend: {} threads", params.n_threads);
    return std::unexpected(Status::InvalidArgument);
  }
  std::unique_ptr<Backend> backend(new Backend(params));
  log_message(LogLevel::Info, "backend: CPU, {} threads, {} kernels", backend->n_threads_, isa_name(backend->isa_));
  return backend;
}

const DeviceInfo& Backend::device() const { return devices()[0]; }

// Replaces the pool, ending the old one before the new one starts. There is no lock here, so it
// must not overlap a graph_compute on the same backend. Values below 1 become 1, and an unchanged
// count keeps the running pool.
void Backend::set_n_threads(int n_threads) {
  const int n = std::max(1, n_threads);
  if (n == n_threads_) return;
  pool_.reset();
  pool_ = std::make_unique<ThreadPool>(n);
  n_threads_ = n;
}

// os_allocations and os_bytes are running totals; live_bytes falls again when the buffer is
// destroyed. All byte counters use the mapped size, not the requested one.
std::expected<std::unique_ptr<Buffer>, Status> Backend::alloc_buffer(std::size_t bytes) {
  std::size_t mapped = 0;
  void* base = os::map_pages(bytes, &mapped);
  if (base == nullptr) {
    log_message(LogLevel::Error, "backend: the OS refused {} bytes", bytes);
    return std::unexpected(Status::AllocFailed);
  }
  counters_->os_allocations.fetch_add(1, std::memory_order_relaxed);
  counters_->os_bytes.fetch_add(mapped, std::memory_order_relaxed);
  counters_->live_bytes.fetch_add(mapped, std::memory_order_relaxed);
  return std::unique_ptr<Buffer>(new Buffer(base, bytes, mapped, counters_));
}

// Gives storage to the context's tensors that have none, in one buffer. The tensors keep raw
// pointers into it, so the caller must hold the returned buffer for as long as they are used.
std::expected<std::unique_ptr<Buffer>, Status> Backend::alloc_ctx_tensors(Context& ctx) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    const Tensor& t = ctx.at(i);
    // This pass must skip and align exactly as the placing pass below, or offsets would run past
    // the buffer. If the alignment were 64, tensors of 100 and 40 bytes would land at 0 and 128,
    // for a total of 168.
    if (t.data == nullptr && t.view_src == nullptr) total = align_up(total, kTensorAlign) + n_bytes(t);
  }
  // Having nothing to place is a success: the caller gets a buffer of size 0 with a null base.
  if (total == 0) return std::unique_ptr<Buffer>(new Buffer(nullptr, 0, 0, counters_));
  auto buffer = alloc_buffer(total);
  if (!buffer) return std::unexpected(buffer.error());
  auto* base = static_cast<std::uint8_t*>((*buffer)->base());
  std::size_t offset = 0;
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    Tensor& t = ctx.at(i);
    if (t.data != nullptr || t.view_src != nullptr) continue;
    offset = align_up(offset, kTensorAlign);
    t.data = base + offset;
    t.buffer = buffer->get();
    offset += n_bytes(t);
  }
  // Views are linked last, once each owner placed above has its address.
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    Tensor& t = ctx.at(i);
    if (t.data == nullptr && t.view_src != nullptr && t.view_src->data != nullptr) {
      t.data = static_cast<std::uint8_t*>(t.view_src->data) + t.view_offs;
      t.buffer = t.view_src->buffer;
    }
  }
  return buffer;
}

Status Backend::tensor_set(Tensor& tensor, const void* src, std::size_t offset, std::size_t size) {
  // The offset is checked first so that the subtraction cannot wrap, and offset + size is never
  // formed because it could. For a 100-byte tensor, 8 bytes at offset 96 are refused since only 4
  // remain.
  if (tensor.data == nullptr || offset > n_bytes(tensor) || size > n_bytes(tensor) - offset) {
    log_message(LogLevel::Error, "backend: tensor_set of {} bytes at {} into '{}' ({} bytes{})", size, offset,
                tensor_name(tensor), n_bytes(tensor), tensor.data == nullptr ? ", no data" : "");
    return Status::InvalidArgument;
  }
  if ((tensor.flags & kFlagPacked) != 0) {
    // Packing moves values around inside the matrix, so a byte range of the stored layout has no
    // matching range here. Only a full overwrite is accepted.
    if (offset != 0 || size != n_bytes(tensor)) {
      log_message(LogLevel::Error, "backend: tensor_set of part of '{}', a packed matrix", tensor_name(tensor));
      return Status::InvalidArgument;
    }
    tensor.flags &= ~kFlagPacked;  // the whole matrix, in its stored layout again
  }
  if (size > 0) std::memcpy(static_cast<std::uint8_t*>(tensor.data) + offset, src, size);
  return Status::Success;
}

// Loads a whole matrix from its stored layout, rearranging it when this backend has kernels for
// the packed form. `src` must hold n_bytes(tensor) bytes.
Status Backend::matrix_set(Tensor& tensor, const void* src) {
  if (tensor.view_src != nullptr || !is_contiguous(tensor)) {
    log_message(LogLevel::Error, "backend: matrix_set into '{}', a view or not contiguous", tensor_name(tensor));
    return Status::InvalidArgument;
  }
  const TypeKernels* packed = kernels_->for_type(tensor.type, true);
  // All other cases are copied unchanged. A tensor without data also goes this way, so that
  // tensor_set logs and returns the error.
  if (packed == nullptr || tensor.type != DType::Q4_K || tensor.ne[1] < kPackedRows || tensor.data == nullptr) {
    return tensor_set(tensor, src, 0, n_bytes(tensor));
  }
  const auto* from = static_cast<const std::uint8_t*>(src);
  auto* to = static_cast<std::uint8_t*>(tensor.data);
  // Each 2-D matrix of a batch is packed on its own, at the same byte offset in source and target.
  // With 32 rows of 144 bytes, matrix 2 starts at 2 * 32 * 144 = 9216.
  for (std::int64_t i = 0; i < tensor.ne[2] * tensor.ne[3]; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(tensor.ne[1]) * tensor.nb[1];
    pack_q4_k_x16(from + at, tensor.nb[1], tensor.ne[1], tensor.ne[0], to + at);
  }
  // From here on graph_compute refuses any node that reads this tensor other than as the first
  // source of a product.
  tensor.flags |= kFlagPacked;
  return Status::Success;
}

// Copies bytes as they lie in memory, so a packed matrix comes out in its packed layout. Bounds
// are checked as in tensor_set.
Status Backend::tensor_get(const Tensor& tensor, void* dst, std::size_t offset, std::size_t size) const {
  if (tensor.data == nullptr || offset > n_bytes(tensor) || size > n_bytes(tensor) - offset) {
    log_message(LogLevel::Error, "backend: tensor_get of {} bytes at {} from '{}' ({} bytes{})", size, offset,
                tensor_name(tensor), n_bytes(tensor), tensor.data == nullptr ? ", no data" : "");
    return Status::InvalidArgument;
  }
  if (size > 0) std::memcpy(dst, static_cast<const std::uint8_t*>(tensor.data) + offset, size);
  return Status::Success;
}

namespace {

// State shared by all threads of one run; it lives on graph_compute's stack. `failed` is atomic
// because any thread may set it.
struct GraphRun {
  const Graph* graph;
  const KernelTable* kernels;
  ThreadPool* pool;
  int nth;  // the pool's threads taking part in this run
  std::uint8_t* work;
  std::size_t work_bytes;
  std::atomic<int> failed{0};
};

// Each thread walks the full node list and takes its share of every node. All threads skip the
// same view nodes, so they reach the same number of syncs. The sync keeps a thread from starting a
// node while another still writes results it reads.
void run_graph_thread(void* context, int ith) {
  auto& run = *static_cast<GraphRun*>(context);
  // A single thread has nobody to share steps with, so its cursor gets no handout.
  StepCursor cursor{run.nth == 1 ? nullptr : &run.pool->handout()};
  ComputeParams params{ith, run.nth, run.work, run.work_bytes, run.kernels, &cursor, &run.failed};
  for (Tensor* node : run.graph->nodes()) {
    if (is_view_op(node->op)) continue;
    compute_node(params, *node);
    params.sync();
  }
}

// A tensor of zero bytes may have a null pointer, as there is nothing to read or write.
bool has_data(const Tensor& t) { return t.data != nullptr || n_bytes(t) == 0; }

bool ready(const Tensor& node) {
  if (!has_data(node)) return false;
  for (const Tensor* s : node.src) {
    if (s != nullptr && !has_data(*s)) return false;
  }
  return true;
}

// What a graph computes, for telling its runs from other graphs' of about the same work: each
// node's operation and its and its first source's types (FNV-1a), and the shape of a first
// source that is a leaf (weights); not the other shapes, which change from one frame step to the
// next with the attention's length.
constexpr std::uint64_t kSignatureSeed = 0xcbf29ce484222325ull;

// Folds one node into the running hash, so the node order counts too.
std::uint64_t sign(std::uint64_t h, const Tensor& node) {
  const auto add = [&h](std::uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
  add(static_cast<std::uint64_t>(node.op));
  add(static_cast<std::uint64_t>(node.type));
  const Tensor* a = node.src[0];
  if (a == nullptr) return h;
  // The packed flag is shifted clear of the type id, so both layouts of a matrix sign differently:
  // Q4_K gives 12 as stored and 12 | 1024 = 1036 when packed.
  add(static_cast<std::uint64_t>(a->type) | (a->flags & kFlagPacked) << 8);
  if (a->op == Op::None) {
    for (const std::int64_t n : a->ne) add(static_cast<std::uint64_t>(n));
  }
  return h;
}

// A packed matrix is read only by the products it was laid out for.
bool packed_misused(const Tensor& node) {
  for (std::size_t i = 0; i < node.src.size(); ++i) {
    const Tensor* s = node.src[i];
    if (s != nullptr && (s->flags & kFlagPacked) != 0 && (node.op != Op::MulMat || i != 0)) return true;
  }
  return false;
}

}  // namespace

// Checks the whole graph before any thread starts, so a rejected graph has computed nothing. The
// same pass gathers the scratch size, cost and signature for the run.
Status Backend::graph_compute(Graph& graph) {
  if (!graph.ok()) return Status::InvalidGraph;
  // Read once, so the scratch is sized for the same number of threads that the run then uses.
  const int nth = pool_->active();
  std::size_t work_bytes = 0;
  double cost = 0.0;
  std::uint64_t signature = kSignatureSeed;
  for (const Tensor* node : graph.nodes()) {
    if (!ready(*node)) {
      log_message(LogLevel::Error, "backend: node '{}' (op {}) or one of its sources has no data", tensor_name(*node),
                  static_cast<int>(node->op));
      return Status::InvalidGraph;
    }
    if (packed_misused(*node)) {
      log_message(LogLevel::Error, "backend: node '{}' (op {}) reads a packed matrix, which only products may",
                  tensor_name(*node), static_cast<int>(node->op));
      return Status::InvalidGraph;
    }
    // Nodes run one after another and share the scratch, so the largest need counts, not the sum:
    // 4096, 0 and 1024 bytes make 4096.
    work_bytes = std::max(work_bytes, node_work_bytes(*node, nth, *kernels_));
    cost += node_cost(*node);
    signature = sign(signature, *node);
  }
  if (work_bytes > 0 && (work_ == nullptr || work_->size() < work_bytes)) {
    // Scratch only grows and holds nothing between runs, so the old one is dropped before the new
    // one is requested. If that fails, work_ stays empty and the next call that needs scratch
    // tries again.
    work_.reset();
    auto buffer = alloc_buffer(work_bytes);
    if (!buffer) return buffer.error();
    work_ = std::move(*buffer);
  }
  GraphRun run{&graph, kernels_, pool_.get(), nth, work_ ? static_cast<std::uint8_t*>(work_->base()) : nullptr,
               work_ ? work_->size() : 0};
  pool_->run(run_graph_thread, &run, cost, signature);
  // The node loop does not stop on a failure, so after Failed the output tensors may hold partial
  // results and must not be used.
  if (run.failed.load(std::memory_order_relaxed) != 0) return Status::Failed;
  return Status::Success;
}

// The three counters are loaded one by one; with buffers coming and going on other threads they
// may not belong to the same instant.
BackendStats Backend::stats() const {
  BackendStats s;
  s.os_allocations = counters_->os_allocations.load(std::memory_order_relaxed);
  s.os_bytes = counters_->os_bytes.load(std::memory_order_relaxed);
  s.live_bytes = counters_->live_bytes.load(std::memory_order_relaxed);
  return s;
}

}  // namespace qv::voice_native_sys
