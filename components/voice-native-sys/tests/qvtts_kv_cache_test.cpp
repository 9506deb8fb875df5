// qv/voice_native_sys/qvtts_kv_cache_test.cpp - LatentLM's key/value cache and the prefill,
// against the float64 reference: growth in steps of 256, allocation failure and retry, the rows
// a block writes, what each query attends to, token rows, thread-count independence.
#include <gtest/gtest.h>

#include <random>

#include "engine_graph.hpp"
#include "engine_harness.hpp"
#include "qvtts/context_impl.hpp"
#include "qvtts/kv_cache_impl.hpp"
#include "qvtts_reference.hpp"

namespace qv::voice_native_sys {
namespace qvtts_kv_cache_test {
namespace {

using testing::EngineGraph;
using testing::EngineTest;
namespace t = qv::testing;
namespace ref = reference;

// Rows lie one after another, so element i of row r is at r * dim + i. The fixed seed gives a test
// the same input on each run.
std::vector<float> random_rows(std::size_t rows, std::size_t dim, std::uint32_t seed, float scale = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-scale, scale);
  std::vector<float> v(rows * dim);
  for (float& x : v) x = dist(rng);
  return v;
}

// Largest difference between the cache rows [first, first + count) and the reference, relative
// to 1 + |reference|.
double cache_error(qvt_context& c, const ref::LatentReference& r, std::int64_t first, std::int64_t count) {
  double worst = 0.0;
  for (std::size_t l = 0; l < c.kv.keys.size(); ++l) {
    const auto keys = EngineGraph::read_rows(c, *c.kv.keys[l], first, count);
    const auto values = EngineGraph::read_rows(c, *c.kv.values[l], first, count);
    const std::size_t dim = static_cast<std::size_t>(c.kv.keys[l]->ne[0]);
    for (std::int64_t row = 0; row < count; ++row) {
      // The rows read from the cache start again at 0, while the reference's history is indexed by
      // absolute row, hence first + row here and plain row in the offset below.
      const auto& [k, v] = r.history(l).rows.at(first + row);
      for (std::size_t i = 0; i < dim; ++i) {
        const std::size_t at = static_cast<std::size_t>(row) * dim + i;
        // Adding 1 to the divisor makes this an absolute error near zero and a relative one for
        // large values: a difference of 1e-5 against 0 and one of 1e-4 against 9 both count as
        // 1e-5. Without it, reference values close to zero would blow up the result.
        worst = std::max(worst, std::abs(keys[at] - k[i]) / (1.0 + std::abs(k[i])));
        worst = std::max(worst, std::abs(values[at] - v[i]) / (1.0 + std::abs(v[i])));
      }
    }
  }
  return worst;
}

using KvCache = EngineTest;

// The requested rows are rounded up to a multiple of 256: 1 and 256 give 256, and 257 gives 512.
// The later request for 200 leaves the capacity at 512, so the cache does not shrink.
TEST_F(KvCache, GrowsInStepsOf256AndKeepsWhatItHas) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  auto& kv = ctx->kv;
  const auto& hp = ctx->hparams;
  struct Step {
    std::int32_t rows;
    std::int32_t capacity;
    bool logged;
  };
  const Step steps[] = {{1, 256, true}, {256, 256, false}, {257, 512, true}, {200, 512, false}};
  for (const Step& s : steps) {
    // With the log emptied before each step, a capacity line found afterwards means that this very
    // call allocated.
    log_.clear();
    ASSERT_TRUE(qvtts::ensure_kv_capacity(kv, hp, *ctx->backend, s.rows)) << s.rows;
    EXPECT_EQ(kv.capacity, s.capacity) << s.rows;
    EXPECT_EQ(log_.contains_prefix("[LatentLM] KV cache: " + std::to_string(s.capacity) + " rows, "), s.logged)
        << s.rows;
    // There is one key tensor for each of the two layers; ne[0] is the row width and ne[1] the
    // number of rows.
    ASSERT_EQ(kv.keys.size(), 2u);
    EXPECT_EQ(kv.keys[0]->ne[0], 32);
    EXPECT_EQ(kv.keys[0]->ne[1], s.capacity);
  }
}

TEST_F(KvCache, AFailedAllocationLeavesItEmptyAndTheNextCallRetries) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  auto& kv = ctx->kv;
  // The test starts from a working cache of 256 rows, so the checks after the failure show that
  // growth gives up the old cache and does not fall back to it.
  ASSERT_TRUE(qvtts::ensure_kv_capacity(kv, ctx->hparams, *ctx->backend, 10));
  // This stands in for the default allocator on one call. The retry below leaves the argument out
  // and so gets real memory again.
  const qvtts::KvBufferAllocator refuse = [](Backend&, Context&) {
    return std::expected<std::unique_ptr<Buffer>, Status>(std::unexpected(Status::AllocFailed));
  };
  EXPECT_FALSE(qvtts::ensure_kv_capacity(kv, ctx->hparams, *ctx->backend, 300, refuse));
  // Capacity must drop to 0 together with the tensors and the buffer. If the old number stayed, a
  // later small request would look satisfied although there is no memory behind it.
  EXPECT_EQ(kv.capacity, 0);
  EXPECT_TRUE(kv.keys.empty());
  EXPECT_EQ(kv.buffer, nullptr);
  EXPECT_TRUE(log_.contains("[LatentLM] KV cache allocation failed (512 rows)"));
  EXPECT_TRUE(qvtts::ensure_kv_capacity(kv, ctx->hparams, *ctx->backend, 300));
  EXPECT_EQ(kv.capacity, 512);
}

struct ModelCase {
  const char* name;
  t::ModelOptions options;
  double tolerance;
};

// The quantised model is allowed 3000 times the error of the micro model, 6e-2 against 2e-5.
std::vector<ModelCase> model_cases() {
  // The quantised model multiplies activations rounded to 8 bits per block by Q4_K, Q6_K and Q8_0
  // weights; the reference multiplies the same dequantised weights by exact activations.
  return {{"micro", t::micro_model(), 2e-5}, {"quant", t::quant_model(), 6e-2}};
}

TEST_F(KvCache, PrefillInChunksWritesTheRowsTheReferenceComputes) {
  for (const ModelCase& m : model_cases()) {
    const std::string path = write(m.options, std::string(m.name) + ".gguf");
    auto ctx = open(path);
    ASSERT_TRUE(ctx);
    const auto file = GgufFile::open(path);
    const std::size_t dim = ctx->hparams.flow_dim;
    // Capacity has to be reserved before any prefill, which refuses rows beyond it and does not
    // grow the cache itself.
    ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 20));
    // An earlier, longer chunk leaves its keys in rows 13 to 19.
    const auto earlier = random_rows(20, dim, 7);
    ASSERT_TRUE(qvtts::prefill(*ctx, earlier.data(), nullptr, 20, 0, nullptr)) << qvt_last_error();
    // These seven rows lie past the 13 that are written next. They are saved to show later that
    // the shorter prefill leaves them alone.
    const auto tail = EngineGraph::read_rows(*ctx, *ctx->kv.keys[1], 13, 7);

    const auto rows = random_rows(13, dim, 11);
    ref::LatentReference r(*file, ctx->hparams.flow_n_layers, static_cast<int>(ctx->hparams.flow_n_heads), ctx->hparams.flow_max_period);
    // The reference takes all 13 rows in one run, while the engine gets them as 10 and then 3.
    // Agreement therefore also shows that the second chunk attends to the first one's cached rows.
    r.run(rows, dim, 0);
    ASSERT_TRUE(qvtts::prefill(*ctx, rows.data(), nullptr, 10, 0, nullptr)) << qvt_last_error();
    // The input pointer and the start row must move together: the data begins at row 10 of the
    // input and is written from cache row 10 on.
    ASSERT_TRUE(qvtts::prefill(*ctx, rows.data() + 10 * dim, nullptr, 3, 10, nullptr)) << qvt_last_error();
    // Row 11 of the second layer holds keys made from attention over rows 0 to 11 only.
    EXPECT_LT(cache_error(*ctx, r, 0, 13), m.tolerance) << m.name;
    // Compared without a tolerance, because rows that a prefill does not cover must stay exactly
    // as they were.
    EXPECT_EQ(EngineGraph::read_rows(*ctx, *ctx->kv.keys[1], 13, 7), tail) << m.name;
  }
}

// Each row may attend to itself and to earlier rows, so feeding nine rows singly must give the
// same cache as one block. If a row in the block could see later ones, the two would differ.
TEST_F(KvCache, OneRowAtATimeEqualsOneBlock) {
  const std::string path = write(t::micro_model());
  auto block = open(path);
  // Two contexts on the same file each have their own cache, so neither run can disturb the other.
  auto single = open(path);
  ASSERT_TRUE(block && single);
  const std::size_t dim = block->hparams.flow_dim;
  const auto rows = random_rows(9, dim, 3);
  ASSERT_TRUE(qvtts::ensure_kv_capacity(block->kv, block->hparams, *block->backend, 9));
  ASSERT_TRUE(qvtts::ensure_kv_capacity(single->kv, single->hparams, *single->backend, 9));
  ASSERT_TRUE(qvtts::prefill(*block, rows.data(), nullptr, 9, 0, nullptr));
  for (std::int32_t j = 0; j < 9; ++j) {
    ASSERT_TRUE(qvtts::prefill(*single, rows.data() + static_cast<std::size_t>(j) * dim, nullptr, 1, j, nullptr));
  }
  for (std::size_t l = 0; l < 2; ++l) {
    const auto a = EngineGraph::read_rows(*block, *block->kv.values[l], 0, 9);
    const auto b = EngineGraph::read_rows(*single, *single->kv.values[l], 0, 9);
    // A small tolerance is needed since blocks of 9 rows and of 1 row may round differently.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << l << " " << i;
  }
}

TEST_F(KvCache, SameBitsForOneAndFourThreads) {
  for (const ModelCase& m : model_cases()) {
    const std::string path = write(m.options, std::string(m.name) + ".gguf");
    auto one = open(path, 1);
    auto four = open(path, 4);
    ASSERT_TRUE(one && four);
    const std::size_t dim = one->hparams.flow_dim;
    const auto rows = random_rows(50, dim, 5);
    for (qvt_context* c : {one.get(), four.get()}) {
      ASSERT_TRUE(qvtts::ensure_kv_capacity(c->kv, c->hparams, *c->backend, 50));
      ASSERT_TRUE(qvtts::prefill(*c, rows.data(), nullptr, 50, 0, nullptr));
    }
    for (std::size_t l = 0; l < one->kv.keys.size(); ++l) {
      // No tolerance here: splitting the work over threads must not change the order in which
      // floats are added, or the results would depend on the machine.
      EXPECT_EQ(EngineGraph::read_rows(*one, *one->kv.keys[l], 0, 50),
                EngineGraph::read_rows(*four, *four->kv.keys[l], 0, 50))
          << m.name;
    }
  }
}

TEST_F(KvCache, TokenIdsWithAnOutputGiveTheirEmbeddingRows) {
  for (const ModelCase& m : model_cases()) {
    const std::string path = write(m.options, std::string(m.name) + ".gguf");
    auto ctx = open(path);
    ASSERT_TRUE(ctx);
    const auto file = GgufFile::open(path);
    const std::size_t dim = ctx->hparams.flow_dim;
    const ref::Vec table = ref::tensor(*file, "latent_lm.conditioner.embed.weight");
    // The ids are out of order on purpose, so the output has to follow the request and not the
    // order of the table.
    const std::vector<std::int32_t> ids{5, 9, 2};
    std::vector<float> rows(3 * dim);
    ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 3));
    // Ids replace the row pointer, and the last argument receives the embedding rows. The same
    // call also fills cache rows 0 to 2.
    ASSERT_TRUE(qvtts::prefill(*ctx, nullptr, ids.data(), 3, 0, rows.data())) << qvt_last_error();
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t i = 0; i < dim; ++i) {
        ASSERT_EQ(rows[j * dim + i], table[static_cast<std::size_t>(ids[j]) * dim + i]) << m.name;
      }
    }
    ref::LatentReference r(*file, ctx->hparams.flow_n_layers, static_cast<int>(ctx->hparams.flow_n_heads), ctx->hparams.flow_max_period);
    // The reference is fed the rows the engine returned, so a matching cache shows that these are
    // the rows its layers worked on.
    r.run(rows, dim, 0);
    EXPECT_LT(cache_error(*ctx, r, 0, 3), m.tolerance) << m.name;
  }
}

TEST_F(KvCache, PrefillRefusesWhatItCannotDo) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  const auto rows = random_rows(4, 32, 1);
  const std::vector<std::int32_t> ids{1, 2, 3, 4};
  // A freshly opened context has a cache of 0 rows, so even a short prefill is refused until
  // capacity is reserved.
  EXPECT_FALSE(qvtts::prefill(*ctx, rows.data(), nullptr, 4, 0, nullptr));
  EXPECT_STREQ(qvt_last_error(), "prefill: rows up to 4 exceed the KV cache of 0 rows");
  ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 4));
  // Rows and ids are two sources for the same input, and giving both is refused.
  EXPECT_FALSE(qvtts::prefill(*ctx, rows.data(), ids.data(), 4, 0, nullptr));
  // The id 100000 lies outside the embedding table. It is caught while the graph runs, which is
  // why the error is the general compute failure and does not name the id.
  const std::vector<std::int32_t> outside{1, 2, 100000, 4};
  EXPECT_FALSE(qvtts::prefill(*ctx, nullptr, outside.data(), 4, 0, nullptr));
  EXPECT_STREQ(qvt_last_error(), "prefill: graph compute failed on CPU");
  // The same context must still work after a failed compute.
  EXPECT_TRUE(qvtts::prefill(*ctx, nullptr, ids.data(), 4, 0, nullptr)) << qvt_last_error();
}

TEST_F(KvCache, ARepeatedPrefillAllocatesNothing) {
  auto ctx = open(write(t::micro_model()));
  ASSERT_TRUE(ctx);
  const auto rows = random_rows(50, 32, 2);
  ASSERT_TRUE(qvtts::ensure_kv_capacity(ctx->kv, ctx->hparams, *ctx->backend, 50));
  ASSERT_TRUE(qvtts::prefill(*ctx, rows.data(), nullptr, 50, 0, nullptr));
  // The first prefill may allocate working memory. The second has the same row count and start
  // row, so it must manage with what is already there.
  const auto before = ctx->backend->stats().os_allocations;
  ASSERT_TRUE(qvtts::prefill(*ctx, rows.data(), nullptr, 50, 0, nullptr));
  EXPECT_EQ(ctx->backend->stats().os_allocations, before);
}

}  // namespace
}  // namespace qvtts_kv_cache_test
}  // namespace qv::voice_native_sys
