// qv/voice_native_sys/graph_test.cpp - graph order and side effects
//
// Graph construction order and the ordering of side effects (cache row scatter, state copy).
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime_harness.hpp"

namespace qv::voice_native_sys {
namespace graph_test {
namespace {

using testing::Harness;

// A tensor that is not among the nodes, such as a leaf, gives nodes().size(), one past the last
// index.
std::ptrdiff_t index_of(const Graph& g, const Tensor* t) {
  const auto nodes = g.nodes();
  return std::find(nodes.begin(), nodes.end(), t) - nodes.begin();
}

TEST(Graph, SourcesComeBeforeTheirReadersAndLeafsApart) {
  Context ctx;
  Tensor* w = ctx.new_tensor_2d(DType::F32, 4, 3);
  Tensor* x = ctx.new_tensor_2d(DType::F32, 4, 2);
  Tensor* y = mul_mat(ctx, w, x);
  Tensor* z = silu(ctx, y);
  // y is reached twice, through z and directly, yet may be listed only once and must precede z.
  Tensor* out = add(ctx, z, y);
  Graph g;
  g.build_forward_expand(out);
  // Expanding the same result again must add nothing: the nodes stay y, z and out, the leafs w and
  // x.
  g.build_forward_expand(out);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g.nodes().size(), 3u);
  EXPECT_EQ(g.leafs().size(), 2u);
  EXPECT_LT(index_of(g, y), index_of(g, z));
  EXPECT_EQ(g.last_node(), out);
}

TEST(Graph, NullTensorOrTooManyNodesFailTheGraph) {
  Graph g;
  g.build_forward_expand(nullptr);
  EXPECT_FALSE(g.ok());
  Context ctx;
  Tensor* a = ctx.new_tensor_1d(DType::F32, 4);
  Graph small(2);
  // Three chained sqr nodes exceed the capacity of 2 given above.
  small.build_forward_expand(sqr(ctx, sqr(ctx, sqr(ctx, a))));
  EXPECT_FALSE(small.ok());
  Harness h;
  // The graph failed by the null tensor is refused with a status by both the allocator and the
  // backend.
  EXPECT_EQ(h.allocator().alloc_graph(g), Status::InvalidGraph);
  EXPECT_EQ(h.backend().graph_compute(g), Status::InvalidGraph);
}

// A streaming step: the reader of the old state feeds the copy of the new state into it, so the
// read happens first; the written state is what the next step sees.
TEST(Graph, StateCopyLandsAfterTheReaderOfTheOldState) {
  Harness h;
  Tensor* state = h.input(DType::F32, {2, 1, 1, 1}, {10.0f, 11.0f});
  Tensor* x = h.input(DType::F32, {3, 1, 1, 1}, {1.0f, 2.0f, 3.0f});
  // Joined along dimension 0 this is {10, 11, 1, 2, 3}.
  Tensor* joined = concat(h.ctx, state, x, 0);
  Tensor* out = scale(h.ctx, joined, 2.0f);
  // Skipping three floats leaves the last two elements, {2, 3}, as the next state.
  Tensor* tail = view_1d(h.ctx, joined, 2, 3 * sizeof(float));
  Tensor* copy = cpy(h.ctx, tail, state);
  Graph g;
  // Expansion order decides here: out does not depend on the copy, nor the copy on out, so out
  // must be expanded first to be listed first.
  g.build_forward_expand(out);
  g.build_forward_expand(copy);
  // out is not the last node, so it is marked as an output before the graph is computed and its
  // values are read.
  set_output(*out);
  EXPECT_LT(index_of(g, out), index_of(g, copy));
  const std::vector<float> got = h.compute_graph(g, out);
  ASSERT_EQ(h.status, Status::Success);
  // The leading 20 and 22 are twice the old state; the state itself ends as the unscaled tail.
  EXPECT_EQ(got, (std::vector<float>{20, 22, 2, 4, 6}));
  EXPECT_EQ(h.read(*state), (std::vector<float>{2, 3}));
}

TEST(Graph, ReadersOfAScatteredCacheSeeTheNewRows) {
  Harness h;
  // The cache has its own context and buffer, apart from the tensors made in h.ctx.
  Context cache_ctx;
  Tensor* cache = cache_ctx.new_tensor_2d(DType::F32, 2, 4);
  auto buffer = h.backend().alloc_ctx_tensors(cache_ctx);
  ASSERT_TRUE(buffer.has_value());
  (*buffer)->clear(0);
  Tensor* rows = h.input(DType::F32, {2, 1, 1, 1}, {5.0f, 6.0f});
  Tensor* idx = h.ints(kDTypeI64, {1, 1, 1, 1}, std::vector<std::int64_t>{2});
  Tensor* written = set_rows(h.ctx, cache, rows, idx);
  // The view is taken from the result of set_rows, not from cache, which makes the scatter a
  // source of the read and so runs it first.
  Tensor* first3 = view_2d(h.ctx, written, 2, 3, written->nb[1], 0);
  Tensor* total = sum_rows(h.ctx, reshape_1d(h.ctx, cont(h.ctx, first3), 6));
  const std::vector<float> got = h.compute(total);
  ASSERT_EQ(h.status, Status::Success);
  // Rows 0 to 2 sum to 5 + 6 = 11; a read before the scatter would give 0.
  EXPECT_EQ(got, (std::vector<float>{11.0f}));
  // The scatter wrote into the cache's own memory: row 2 of width 2 is elements 4 and 5.
  EXPECT_EQ(h.read(*cache), (std::vector<float>{0, 0, 0, 0, 5, 6, 0, 0}));
}

}  // namespace
}  // namespace graph_test
}  // namespace qv::voice_native_sys
