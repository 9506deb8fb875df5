// Tests of reading the package index: channels per API level, defaults, unknown keys and errors.
#include "overlays/package_index.hpp"

#include <gtest/gtest.h>

#include "qv/json/json.hpp"

namespace qv::app::overlays {
namespace package_index_test {
namespace {

std::string index_error(std::string_view text) {
  const auto index = read_index(json::Value::parse(text));
  return index ? std::string() : index.error().text;
}

TEST(ReadIndex, ReadsChannelsPerApiLevel) {
  const auto index = read_index(json::Value::parse(R"({
      "schema": "quorvane-overlays-index/v1",
      "api": {"1": {"stable": "1.0.0", "beta": "1.1.0"}, "2": {"stable": "1.2.2", "beta": "1.3.0", "rc": "x"}},
      "disabled_kinds": ["timer"],
      "generated_at": "2024-01-01"})"));
  ASSERT_TRUE(index.has_value()) << index.error().text;
  EXPECT_EQ(index->api.at("2").stable, "1.2.2");
  EXPECT_EQ(index->api.at("2").beta, "1.3.0");
  EXPECT_EQ(index->disabled_kinds, std::vector<std::string>{"timer"});

  const auto bare = read_index(json::Value::parse(R"({"schema": "quorvane-overlays-index/v1", "api": {}})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->disabled_kinds.empty());
  EXPECT_TRUE(bare->api.empty());
}

TEST(ReadIndex, MalformedIndexes) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"({"schema": "quorvane-overlays-index/v2", "api": {}})", "index: schema quorvane-overlays-index/v2"},
      {R"({"api": {}})", "index: missing field `schema`"},
      {R"({"schema": "quorvane-overlays-index/v1"})", "index: missing field `api`"},
      {R"({"schema": "quorvane-overlays-index/v1", "api": {"2": {"stable": "1.2.2"}}})", "index: missing field `beta`"},
      {R"({"schema": "quorvane-overlays-index/v1", "api": {"2": {"stable": 1, "beta": "1"}}})",
       "index: invalid type: integer `1`, expected a string"},
      {R"({"schema": "quorvane-overlays-index/v1", "api": [], "disabled_kinds": []})",
       "index: invalid type: sequence, expected a map"},
      {R"({"schema": "quorvane-overlays-index/v1", "api": {}, "disabled_kinds": null})",
       "index: invalid type: null, expected a sequence"},
      {R"("quorvane-overlays-index/v1")", R"(index: invalid type: string "quorvane-overlays-index/v1", expected struct Index)"},
  };
  for (const Case& c : cases) EXPECT_EQ(index_error(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace package_index_test
}  // namespace qv::app::overlays
