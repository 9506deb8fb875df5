// qv/voice_native_sys/tensor_test.cpp - tensor descriptions, views and the arena
//
// Tensor descriptions: strides, extents, views inside their storage, reshapes and permutations,
// and the arena's limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/voice_native_sys/context.hpp"
#include "qv/voice_native_sys/log.hpp"
#include "qv/voice_native_sys/ops.hpp"
#include "qv/voice_native_sys/tensor.hpp"

namespace qv::voice_native_sys {
namespace tensor_test {
namespace {

TEST(Tensor, NewTensorsAreContiguousWithBlockStrides) {
  Context ctx;
  Tensor* f = ctx.new_tensor_3d(DType::F32, 5, 3, 2);
  ASSERT_NE(f, nullptr);
  // Strides are in bytes and build on each other: 4 per element, 5 * 4 = 20 per row, 3 * 20 = 60
  // per plane, 2 * 60 = 120 in total.
  EXPECT_EQ(f->nb[0], 4u);
  EXPECT_EQ(f->nb[1], 20u);
  EXPECT_EQ(f->nb[2], 60u);
  EXPECT_EQ(n_bytes(*f), 120u);
  EXPECT_EQ(n_dims(*f), 3);
  EXPECT_TRUE(is_contiguous(*f));
  Tensor* q = ctx.new_tensor_2d(DType::Q4_K, 512, 3);
  ASSERT_NE(q, nullptr);
  // For a quantized type nb[0] is the size of a block, not of an element. A row of 512 takes two
  // blocks, so three rows take six.
  EXPECT_EQ(q->nb[0], sizeof(BlockQ4_K));
  EXPECT_EQ(q->nb[1], 2 * sizeof(BlockQ4_K));
  EXPECT_EQ(n_bytes(*q), 6 * sizeof(BlockQ4_K));
  Tensor* i = ctx.new_tensor_1d(kDTypeI64, 7);
  EXPECT_EQ(n_bytes(*i), 56u);
  EXPECT_EQ(tensor_type_name(kDTypeI32), "i32");
  // A row that doesn't fill whole blocks is refused with null; 33 is one more than a Q8_0 block
  // holds.
  EXPECT_EQ(ctx.new_tensor_1d(DType::Q8_0, 33), nullptr);
  EXPECT_EQ(ctx.new_tensor_1d(static_cast<DType>(99), 4), nullptr);
}

TEST(Tensor, ViewsShareStorageAndStayInsideIt) {
  Context ctx;
  Tensor* a = ctx.new_tensor_2d(DType::F32, 12, 4);
  // Takes columns 6 to 11 of each row. Rows stay 48 bytes apart but hold only 24, so each row is
  // contiguous and the whole is not.
  Tensor* v = view_2d(ctx, a, 6, 4, a->nb[1], 6 * sizeof(float));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->view_src, a);
  EXPECT_EQ(v->view_offs, 24u);
  EXPECT_FALSE(is_contiguous(*v));
  EXPECT_TRUE(rows_contiguous(*v));
  // A view of a view refers to the owner `a` directly and the offsets add up: 24 + 12 = 36.
  // Harness::values depends on this.
  Tensor* vv = view_1d(ctx, v, 3, 3 * sizeof(float));
  ASSERT_NE(vv, nullptr);
  EXPECT_EQ(vv->view_src, a);
  EXPECT_EQ(vv->view_offs, 36u);
  // `a` has 48 elements. The first view is one too long, the second starts inside but ends at
  // element 49.
  EXPECT_EQ(view_1d(ctx, a, 49, 0), nullptr);
  EXPECT_EQ(view_1d(ctx, a, 2, 47 * sizeof(float)), nullptr);
}

TEST(Tensor, PermuteMovesDimensionIToPositionPi) {
  Context ctx;
  Tensor* a = ctx.new_tensor_4d(DType::F32, 2, 3, 4, 5);
  Tensor* p = permute(ctx, a, 0, 2, 1, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ne, (std::array<std::int64_t, 4>{2, 4, 3, 5}));
  EXPECT_EQ(p->nb[1], a->nb[2]);
  EXPECT_EQ(p->nb[2], a->nb[1]);
  // Extents 2, 3, 4, 5 move to positions 2, 0, 3, 1, which gives {3, 5, 2, 4}. A permutation that
  // isn't its own inverse tells "moves to" from "comes from".
  Tensor* q = permute(ctx, a, 2, 0, 3, 1);
  EXPECT_EQ(q->ne, (std::array<std::int64_t, 4>{3, 5, 2, 4}));
  EXPECT_FALSE(is_contiguous(*q));
  Tensor* t = transpose(ctx, a);
  EXPECT_EQ(t->ne[0], 3);
  EXPECT_EQ(t->nb[0], a->nb[1]);
  // The count fits, 6 * 20 = 120, so the refusal is due to the transposed layout, which isn't
  // contiguous.
  EXPECT_EQ(reshape_2d(ctx, t, 6, 20), nullptr);
  Tensor* r = reshape_3d(ctx, a, 6, 4, 5);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(is_contiguous(*r));
  EXPECT_EQ(r->view_src, a);
}

TEST(Context, FullArenaFailsAndResetStartsOver) {
  Context ctx(ContextParams{2});
  EXPECT_NE(ctx.new_tensor_1d(DType::F32, 1), nullptr);
  EXPECT_NE(ctx.new_tensor_1d(DType::F32, 1), nullptr);
  EXPECT_EQ(ctx.new_tensor_1d(DType::F32, 1), nullptr);
  // The failure stays recorded in the context, so a build can be checked once at its end; reset()
  // clears it.
  EXPECT_FALSE(ctx.ok());
  ctx.reset();
  EXPECT_TRUE(ctx.ok());
  EXPECT_EQ(ctx.size(), 0u);
  Tensor* t = ctx.new_tensor_1d(DType::F32, 1);
  set_name(*t, "latent");
  EXPECT_EQ(ctx.find("latent"), t);
  EXPECT_EQ(ctx.find("noise"), nullptr);
}

struct LogCapture {
  std::vector<std::pair<LogLevel, std::string>> lines;
  // Static, so that it converts to a plain function pointer; the object comes back through `user`.
  static void sink(LogLevel level, const char* text, void* user) {
    static_cast<LogCapture*>(user)->lines.emplace_back(level, text);
  }
};

TEST(Log, BuildFailuresReachTheCallbackAsWholeLines) {
  LogCapture capture;
  log_set(LogCapture::sink, &capture);
  Context ctx;
  EXPECT_EQ(mul_mat(ctx, ctx.new_tensor_1d(DType::F32, 4), ctx.new_tensor_1d(DType::F32, 5)), nullptr);
  // Detached before the ASSERT below can return, as the log would otherwise keep a pointer to a
  // destroyed local.
  log_set(nullptr, nullptr);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].first, LogLevel::Error);
  EXPECT_NE(capture.lines[0].second.find("mul_mat"), std::string::npos);
  EXPECT_EQ(capture.lines[0].second.back(), '\n');
  // Fails again without a callback; the count must stay at one.
  EXPECT_EQ(ctx.new_tensor_1d(DType::Q8_0, 3), nullptr);
  EXPECT_EQ(capture.lines.size(), 1u);
}

}  // namespace
}  // namespace tensor_test
}  // namespace qv::voice_native_sys
