// tests/batch_test.cpp - reading batches from the outbox and the bytes of their bodies.
#include "qv/roblox_uplink/batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_store.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/json/value.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::roblox_uplink {
namespace batch_test {
namespace {

using testing::MemoryStore;

constexpr std::string_view kGame = "00000000-0000-7000-8000-00000000000a";
constexpr std::string_view kLive = "00000000-0000-7000-8000-000000000001";
constexpr std::string_view kOtherLive = "00000000-0000-7000-8000-000000000002";

// A stored event of exactly `bytes` bytes.
std::string event_of(std::size_t bytes, std::string_view id) {
  std::string text = "{\"id\":\"" + std::string(id) + "\",\"pad\":\"";
  // The size must cover the frame, since the subtraction is unsigned and would wrap. For "e1" the
  // start takes 18 bytes and the end 2, so a 100-byte event gets 80 x's.
  text.append(bytes - text.size() - 2, 'x');
  text += "\"}";
  return text;
}

std::string id_of(int n) { return "e" + std::to_string(n); }

std::vector<std::string> ids(int first, int last) {
  std::vector<std::string> out;
  for (int n = first; n <= last; ++n) out.push_back(id_of(n));
  return out;
}

// A failed read also comes back as nullopt, but the expectation has by then failed the test, so it
// cannot pass for an empty outbox.
std::optional<OutboxBatch> read(MemoryStore& store, std::string_view game = kGame, std::string_view live = kLive) {
  async::testing::Loop loop;
  auto read = loop.finish(read_outbox_batch(store, std::string(game), std::string(live)));
  EXPECT_TRUE(read.has_value());
  return read.value_or(std::nullopt);
}

// Deletes what a batch carried, as a delivered batch is.
void deliver(MemoryStore& store, const OutboxBatch& batch) {
  // ASSERT_TRUE in a helper leaves only the helper; the calling test goes on, marked as failed.
  ASSERT_TRUE(delete_outbox_events(store.connection(), kGame, batch.event_ids).has_value());
}

TEST(Batch, TheBodyIsTheStoredTextsAppendedUnchanged) {
  MemoryStore store;
  store.put(kGame, kLive, "e1", R"({"id":"e1","type":"like","z":[1,2.50,"\u00e9"]})");
  store.put(kGame, kLive, "e2", R"({"id":"e2"})");
  const auto batch = read(store);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->body, std::string(R"({"game_id":")") + std::string(kGame) + R"(","live_id":")" + std::string(kLive) +
                             R"(","events":[{"id":"e1","type":"like","z":[1,2.50,"\u00e9"]},{"id":"e2"}]})");
  EXPECT_EQ(batch->event_ids, (std::vector<std::string>{"e1", "e2"}));
  EXPECT_TRUE(batch->dropped_ids.empty());
}

TEST(Batch, IdsAreWrittenAsJsonStrings) {
  MemoryStore store;
  // Covers a quote, a backslash, a newline and a bare control byte, which JSON must escape, and é,
  // which is expected to stay as raw UTF-8.
  const std::string game = "g\"\\\n\x01é";
  store.put(game, kLive, "e1", "{}");
  const auto batch = read(store, game);
  ASSERT_TRUE(batch);
  const std::string start = "{\"game_id\":\"g\\\"\\\\\\n\\u0001é\",";
  EXPECT_EQ(batch->body.substr(0, start.size()), start);
  // The body is one JSON document whose ids read back as stored.
  const json::Value parsed = json::Value::parse(batch->body);
  EXPECT_EQ(parsed["game_id"], game);
}

TEST(Batch, AHundredEventsAtMostAndOnlyTheLiveAskedFor) {
  MemoryStore store;
  for (int n = 1; n <= 150; ++n) {
    // 150 events of 1000 bytes are far below one mebibyte, so it is the row count that splits them
    // into 100 and 50. Rows of the other live lie in between and must not use up places.
    store.put(kGame, kLive, id_of(n), event_of(1000, id_of(n)));
    if (n % 10 == 0) store.put(kGame, kOtherLive, "other" + std::to_string(n), "{}");
  }
  store.put("another-game", kLive, "e1", "{}");
  const auto first = read(store);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->event_ids, ids(1, 100));
  deliver(store, *first);
  const auto second = read(store);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->event_ids, ids(101, 150));
  deliver(store, *second);
  // Rows of the other live and the other game are still stored here, yet this game and live have
  // nothing left.
  EXPECT_FALSE(read(store));
}

TEST(Batch, TheBodyStopsBeforeTheRowThatWouldPassOneMebibyte) {
  MemoryStore store;
  for (int n = 1; n <= 20; ++n) store.put(kGame, kLive, id_of(n), event_of(60'000, id_of(n)));
  const auto first = read(store);
  ASSERT_TRUE(first);
  // 17 rows make 1,020,000 bytes plus commas and the opening, under the limit of 1,048,576; an
  // 18th would bring 1,080,000.
  EXPECT_EQ(first->event_ids, ids(1, 17));
  EXPECT_LE(first->body.size(), kBodyMaxBytes);
  // 60'001 is one more row with its comma, so the batch did not stop a row too early.
  EXPECT_GT(first->body.size() + 60'001, kBodyMaxBytes);
  deliver(store, *first);
  const auto second = read(store);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->event_ids, ids(18, 20));
}

TEST(Batch, ARowOverSixtyFourKibibytesIsDroppedForGoodAndLogged) {
  log::ScopedCapture logs;
  MemoryStore store;
  // 65,536 bytes is the largest size that still goes out; one byte more is dropped.
  store.put(kGame, kLive, "fits", event_of(65'536, "fits"));
  store.put(kGame, kLive, "too-large", event_of(65'537, "too-large"));
  store.put(kGame, kLive, "after", event_of(100, "after"));
  const auto batch = read(store);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->event_ids, (std::vector<std::string>{"fits", "after"}));
  EXPECT_EQ(batch->dropped_ids, (std::vector<std::string>{"too-large"}));
  // Nothing was delivered yet, so it was the read itself that deleted the oversized row, while the
  // rows it returned stay queued.
  EXPECT_EQ(store.queued(kGame), (std::vector<std::string>{"fits", "after"}));
  const auto logged = logs.sink().events_with_key("roblox_uplink.event_too_large");
  ASSERT_EQ(logged.size(), 1U);
  EXPECT_EQ(logged[0].text("event_id"), "too-large");
  EXPECT_EQ(logged[0].field("bytes"), log::FieldValue(std::uint64_t{65'537}));
}

TEST(Batch, OnlyOversizedRowsAreAllDeletedAndNothingIsRead) {
  log::ScopedCapture logs;
  MemoryStore store;
  // More rows than one read takes: the first drops 100 and the second 20. A read that finds only
  // oversized rows must go on to the next ones, or good events behind them would seem absent.
  for (int n = 1; n <= 120; ++n) store.put(kGame, kLive, id_of(n), event_of(70'000, id_of(n)));
  EXPECT_FALSE(read(store));
  EXPECT_TRUE(store.queued(kGame).empty());
  EXPECT_EQ(store.runs, 3);  // two reads that dropped rows, then the empty one
  EXPECT_EQ(logs.count("roblox_uplink.event_too_large"), 120U);
}

TEST(Batch, AFailedReadIsTheStoresError) {
  MemoryStore store;
  store.gone = true;
  async::testing::Loop loop;
  // Calls the function directly because the read helper expects success. The worker relies on this
  // difference: it backs off after an error but waits for a notification when the outbox is empty.
  auto read = loop.finish(read_outbox_batch(store, std::string(kGame), std::string(kLive)));
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message(), "base local no disponible: el hilo escritor terminó");
}

}  // namespace
}  // namespace batch_test
}  // namespace qv::roblox_uplink
