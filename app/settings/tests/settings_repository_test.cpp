// tests/settings_repository_test.cpp - stored JSON text, write times, broken rows and the port read.
#include "settings/settings_repository.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "qv/json/node.hpp"
#include "settings/settings_service.hpp"

namespace qv::app::settings {
namespace settings_repository_test {
namespace {

using async::block_on;
using testing::SettingsFixture;

using RepositoryTest = SettingsFixture;

// Exercises the repository against real rows: text written through it is compared with the raw
// column, and raw text planted behind its back is read through it. The last test goes one layer up
// and checks how the service turns stored text into a port. Each test starts with its own
// database, but rows persist between the loop rounds inside a test.
TEST_F(RepositoryTest, WritesCompactSortedTextWithTheRequestTimeAndReadsItBack) {
  const json::Value value = json::Value::parse(R"({"b": [1, 2], "a": {"z": true, "y": "x"}})");
  auto written = block_on(runtime_, repository().set("overlays", value));
  ASSERT_TRUE(written.has_value()) << written.error().display();
  EXPECT_EQ(row("overlays"), std::make_pair(std::string(R"({"a":{"y":"x","z":true},"b":[1,2]})"), now_ms_.load()));

  // Moving the clock makes the second write's time differ from the first, so the row check proves
  // that the upsert renewed both columns.
  now_ms_ += 5000;
  auto rewritten = block_on(runtime_, repository().set("overlays", json::Value(7)));
  ASSERT_TRUE(rewritten.has_value());
  EXPECT_EQ(row("overlays"), std::make_pair(std::string("7"), now_ms_.load()));

  auto read = block_on(runtime_, repository().get("overlays"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->value_or(nullptr), json::Value(7));
}

TEST_F(RepositoryTest, MissingRowsAndTextThatIsNotJsonReadAsAbsent) {
  store_raw("broken", "{not json");
  // One key has no row and the other has unreadable text; both must succeed with an empty
  // optional.
  for (const char* key : {"absent", "broken"}) {
    auto read = block_on(runtime_, repository().get(key));
    ASSERT_TRUE(read.has_value()) << key;
    EXPECT_FALSE(read->has_value()) << key;
  }
}

TEST_F(RepositoryTest, ValuesNestedPastTheJsonCapReadAsAbsent) {
  // An overlay list with `depth` levels in all: the list, one overlay, its config and arrays.
  const auto overlays = [](std::size_t depth) {
    // The outer list and the overlay object take two levels, so depth - 2 nested arrays fill the
    // rest. A depth of 4 gives two arrays, `[[]]`, as the config.
    return R"([{"id": "o1", "config": )" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}]";
  };
  // Tests the deepest accepted text, one level more, and a depth of 100000 that must also end as
  // absent and not as a crash.
  for (const auto& [depth, present] : {std::pair<std::size_t, bool>{json::kMaxDepth, true},
                                      {json::kMaxDepth + 1, false}, {100000, false}}) {
    store_raw("overlays", overlays(depth));
    auto read = block_on(runtime_, repository().get("overlays"));
    ASSERT_TRUE(read.has_value()) << depth;
    EXPECT_EQ(read->has_value(), present) << depth;
  }
}

TEST_F(RepositoryTest, AClosedWriterIsAStorageFailure) {
  // Closing the handle first makes the write fail, and the error must come back as a storage
  // failure with the writer's own message.
  database_->close();
  auto written = block_on(runtime_, repository().set("k", json::Value(1)));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), platform::PlatformError::storage("el hilo escritor terminó"));
}

TEST_F(RepositoryTest, ThePortInForceIsAStoredIntegerFrom1024To65535) {
  struct Case {
    std::optional<std::string> stored;
    std::uint16_t port;
  };
  // 1024 and 65535 are the accepted ends, 1023 and 65536 their outer neighbours. 18000.0 and 1.5e4
  // are whole and in range but written as floating point, so they fall back to 17920. The twenty
  // nines do not fit in 64 bits and fall back too.
  const Case cases[] = {
      {std::nullopt, 17920}, {"1024", 1024},  {"65535", 65535},   {"17921", 17921}, {"1023", 17920},
      {"65536", 17920},      {"-1", 17920},   {"18000.0", 17920}, {"1.5e4", 17920}, {"\"18000\"", 17920},
      {"not json", 17920},   {"null", 17920}, {"99999999999999999999", 17920},
  };
  for (const auto& c : cases) {
    // The case without a row must come first, because nothing deletes the row that the later cases
    // replace.
    if (c.stored) {
      store_raw(kLocalApiPortKey, *c.stored);
    }
    auto port = block_on(runtime_, service_->local_api_port());
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(*port, c.port) << c.stored.value_or("(no row)");
  }
}

}  // namespace
}  // namespace settings_repository_test
}  // namespace qv::app::settings
