// tests/stored_config_test.cpp - a stored game configuration nested up to the JSON reader's cap
// loads as written; one nested deeper, by one level or by a hundred thousand, loads as null.
#include <gtest/gtest.h>

#include <string>

#include "control/repositories/configs_repo.hpp"
#include "qv/json/node.hpp"
#include "registry_fixture.hpp"

namespace qv::app::control {
namespace stored_config_test {
namespace {

using StoredConfig = testing::RegistryFixture;

// A configuration `depth` levels deep in all: the document, one control and arrays.
std::string nested_config(std::size_t depth) {
  return R"({"controls": {"jump": )" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
}

TEST_F(StoredConfig, LoadsUpToTheNestingCapAndAsNullPastIt) {
  for (const auto& [depth, readable] : {std::pair<std::size_t, bool>{json::kMaxDepth, true},
                                       {json::kMaxDepth + 1, false}, {100000, false}}) {
    const auto game = testing::game(static_cast<std::uint8_t>(depth % 7 + 1));
    execute("INSERT INTO game_configs (game_id, config_version, etag, is_default, config_json, fetched_at) VALUES ('" +
            game.to_string() + "', 3, 'e', 0, '" + nested_config(depth) + "', '2026-01-01T00:00:00.000Z')");
    auto loaded = async::block_on(runtime_, configs_repo::load(*database_, game));
    ASSERT_TRUE(loaded.has_value()) << depth;
    ASSERT_TRUE(loaded->has_value()) << depth;
    EXPECT_EQ((*loaded)->config_version, 3U);
    EXPECT_EQ((*loaded)->document.is_object(), readable) << depth;
    EXPECT_EQ((*loaded)->document.is_null(), !readable) << depth;
  }
}

}  // namespace
}  // namespace stored_config_test
}  // namespace qv::app::control
