// qv/voice_native_sys/allocator_test.cpp - graph memory and OS allocations
//
// The graph allocator: liveness bounds the peak, views live in their parents, tensors with data
// are left alone, outputs survive, and a repeated graph asks the OS for nothing new.
#include <gtest/gtest.h>

#include "runtime_harness.hpp"

namespace qv::voice_native_sys {
namespace allocator_test {
namespace {

using testing::Harness;

// Small graphs are built either through the harness or by hand on a Backend, given memory by the
// graph allocator and computed. The checks then look at addresses, byte counts and values read
// back. Inputs are uploaded after allocation, because a tensor has no memory before it. The two
// Backend tests cover what the others rely on: results that do not depend on the thread count, and
// transfers that refuse a range outside the tensor.
constexpr std::int64_t kMiB = 1 << 18;  // floats in one MiB

TEST(Allocator, PeakOfALongChainIsBoundedByLiveness) {
  Harness h;
  Tensor* x = h.input(DType::F32, {kMiB, 1, 1, 1}, std::vector<float>(kMiB, 1.0f));
  Tensor* y = x;
  // Each add reads just the previous y and x, so the previous y is dead once its successor is
  // computed and its memory can be used again.
  for (int i = 0; i < 100; ++i) y = add(h.ctx, y, x);
  set_output(*y);
  const std::vector<float> got = h.compute(y);
  ASSERT_EQ(h.status, Status::Success);
  // x is all ones and y starts as x, so 100 additions give 1 + 100 = 101.
  EXPECT_EQ(got[12345], 101.0f);
  // Input, output, and at most two intermediates alive at once: far below 100 MiB.
  EXPECT_LE(h.allocator().last_peak_bytes(), 4u * 1024 * 1024 + 4096);
}

TEST(Allocator, ViewsLiveInsideTheirParentsAndDataIsLeftAlone) {
  Harness h;
  Context weights;
  Tensor* w = weights.new_tensor_2d(DType::F32, 4, 4);
  // The weights get their buffer before the graph exists, so w reaches the allocator with its data
  // pointer already set.
  auto buffer = h.backend().alloc_ctx_tensors(weights);
  ASSERT_TRUE(buffer.has_value());
  void* const w_data = w->data;
  Tensor* x = h.f32({4, 6, 1, 1}, 1);
  Tensor* y = mul_mat(h.ctx, w, x);
  // Rows 2 and 3 of y: the view starts two row strides in and keeps the parent's stride.
  Tensor* v = view_2d(h.ctx, y, 4, 2, y->nb[1], 2 * y->nb[1]);
  Tensor* out = cont(h.ctx, v);
  h.compute(out);
  ASSERT_EQ(h.status, Status::Success);
  EXPECT_EQ(w->data, w_data);
  EXPECT_EQ(v->data, static_cast<std::uint8_t*>(y->data) + 2 * y->nb[1]);
}

TEST(Allocator, OutputsAreNotReused) {
  Harness h;
  Tensor* x = h.input(DType::F32, {1024, 1, 1, 1}, std::vector<float>(1024, 2.0f));
  Tensor* early = sqr(h.ctx, x);
  // Without the mark, early would be free after the first scale, and a later step could overwrite
  // its 4.0 with a scaled value such as 6.0.
  set_output(*early);
  Tensor* y = early;
  for (int i = 0; i < 10; ++i) y = scale(h.ctx, y, 1.5f);
  Graph g;
  g.build_forward_expand(y);
  h.compute_graph(g, y);
  ASSERT_EQ(h.status, Status::Success);
  const std::vector<float> e = h.read(*early);
  EXPECT_EQ(e[0], 4.0f);
  EXPECT_EQ(e[1023], 4.0f);
}

// The engine's pattern: the arena is reset and the same graph rebuilt for every step.
TEST(Allocator, RepeatedGraphAllocatesNothingAfterTheFirstCall) {
  auto backend = Backend::create("CPU", BackendParams{.n_threads = 2});
  ASSERT_TRUE(backend.has_value());
  Backend& be = **backend;
  Context weights;
  Tensor* w = weights.new_tensor_2d(DType::Q8_0, 256, 64);
  auto wbuf = be.alloc_ctx_tensors(weights);
  ASSERT_TRUE(wbuf.has_value());
  GraphAllocator alloc(be);
  Context arena;
  std::uint64_t after_first = 0;
  for (int step = 0; step < 5; ++step) {
    arena.reset();
    Tensor* x = arena.new_tensor_2d(DType::F32, 256, 3);
    set_input(*x);
    Tensor* out = gelu(arena, mul_mat(arena, w, norm(arena, x, 1e-5f)));
    Graph g;
    g.build_forward_expand(out);
    ASSERT_EQ(alloc.alloc_graph(g), Status::Success);
    std::vector<float> host(256 * 3, 0.5f);
    ASSERT_EQ(be.tensor_set(*x, host.data(), 0, host.size() * sizeof(float)), Status::Success);
    ASSERT_EQ(be.graph_compute(g), Status::Success);
    // The baseline is taken after one full step, so it includes the weight buffer and whatever the
    // first allocation and compute requested.
    if (step == 0) after_first = be.stats().os_allocations;
  }
  EXPECT_EQ(be.stats().os_allocations, after_first);
  EXPECT_GT(after_first, 1u);
}

TEST(Backend, ChangingTheThreadCountKeepsResults) {
  Harness h(1);
  Tensor* w = h.input(DType::Q4_K, {512, 40, 1, 1}, testing::random_values(512 * 40, 5));
  Tensor* x = h.f32({512, 7, 1, 1}, 6);
  Tensor* y = mul_mat(h.ctx, w, x);
  Graph g;
  g.build_forward_expand(y);
  const std::vector<float> one = h.compute_graph(g, y);
  h.backend().set_n_threads(4);
  EXPECT_EQ(h.backend().n_threads(), 4);
  // The same placed graph runs again with no new upload, so w and x must still hold their data.
  // The comparison below is exact, with no tolerance.
  ASSERT_EQ(h.backend().graph_compute(g), Status::Success);
  EXPECT_EQ(h.read(*y), one);
  // A count of 0 is raised to 1.
  h.backend().set_n_threads(0);
  EXPECT_EQ(h.backend().n_threads(), 1);
}

TEST(Backend, TransfersCheckTheirRange) {
  Harness h;
  Context ctx;
  Tensor* t = ctx.new_tensor_1d(DType::F32, 4);
  float host[5] = {1, 2, 3, 4, 5};
  // The 16 bytes would fit, but t has no memory yet.
  EXPECT_EQ(h.backend().tensor_set(*t, host, 0, 16), Status::InvalidArgument);
  auto buffer = h.backend().alloc_ctx_tensors(ctx);
  ASSERT_TRUE(buffer.has_value());
  EXPECT_EQ(h.backend().tensor_set(*t, host, 4, 12), Status::Success);
  // Offset 4 plus 16 bytes ends at 20, past the tensor's 16; the call above ended exactly at 16.
  EXPECT_EQ(h.backend().tensor_set(*t, host, 4, 16), Status::InvalidArgument);
  float back[4] = {};
  EXPECT_EQ(h.backend().tensor_get(*t, back, 0, 16), Status::Success);
  // The upload began at byte 4, so host[0] landed in element 1 and host[2] in element 3. Element 0
  // was not written and is not checked.
  EXPECT_EQ(back[1], 1.0f);
  EXPECT_EQ(back[3], 3.0f);
  EXPECT_FALSE(Backend::create("MTL0").has_value());
  EXPECT_EQ(devices().size(), 1u);
  EXPECT_EQ(devices()[0].name, "CPU");
}

}  // namespace
}  // namespace allocator_test
}  // namespace qv::voice_native_sys
