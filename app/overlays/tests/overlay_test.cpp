// Tests of the overlay record and its stored list, of the package state's tag and of the row
// count when saving and resolving, including reversed bounds.
#include "overlays/overlay.hpp"

#include <gtest/gtest.h>

#include "overlays/package_state.hpp"
#include "overlays/row_count.hpp"
#include "qv/json/json.hpp"

namespace qv::app::overlays {
namespace overlay_test {
namespace {

constexpr std::string_view kOverlay =
    R"({"id": 3, "name": "Top", "kind": "top_gifters", "style": "neon", "title": "Top", "count": 5})";

TEST(OverlayRead, RequiredKeysWidthsAndDefaults) {
  const auto overlay = json::read_text<Overlay>(kOverlay);
  ASSERT_TRUE(overlay.has_value()) << overlay.error().message;
  EXPECT_EQ(overlay->id, 3U);
  EXPECT_FALSE(overlay->accent.has_value());
  EXPECT_TRUE(overlay->params.empty());

  struct Case {
    std::string_view key;
    std::string_view value;  // empty removes the key
    std::string_view expected;
  };
  const Case cases[] = {
      {"id", "", "missing field `id`"},
      {"name", "", "missing field `name`"},
      {"kind", "", "missing field `kind`"},
      {"style", "", "missing field `style`"},
      {"title", "", "missing field `title`"},
      {"count", "", "missing field `count`"},
      {"count", "256", "invalid value: integer `256`, expected u8"},
      {"count", "-1", "invalid value: integer `-1`, expected u8"},
      {"id", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"params", "null", "invalid type: null, expected a map"},
      {"params", "[]", "invalid type: sequence, expected a map"},
      {"accent", "5", "invalid type: integer `5`, expected a string"},
      {"accent", "null", ""},
      {"extra", R"({"x": 1})", ""},
  };
  for (const Case& c : cases) {
    json::Value document = json::Value::parse(kOverlay);
    if (c.value.empty()) {
      document.erase(std::string(c.key));
    } else {
      document[std::string(c.key)] = json::Value::parse(c.value);
    }
    const auto read = json::read_value<Overlay>(document);
    EXPECT_EQ(read ? std::string() : read.error().message, c.expected) << c.key << " = " << c.value;
  }
}

TEST(OverlayList, StoredFormListsKeysInByteOrder) {
  Overlay first;
  first.id = 1;
  first.name = "Regalos";
  first.kind = "top_gifters";
  first.style = "neon";
  first.title = "Top";
  first.count = 5;
  Overlay second = first;
  second.id = 2;
  second.accent = "#a1b2c3";
  second.params = {{"timed", true}, {"duration", 60}};
  const json::Value stored = stored_overlay_list({first, second});
  EXPECT_EQ(json::to_text(stored),
            R"([{"accent":null,"count":5,"id":1,"kind":"top_gifters","name":"Regalos","params":{},"style":"neon",)"
            R"("title":"Top"},)"
            R"({"accent":"#a1b2c3","count":5,"id":2,"kind":"top_gifters","name":"Regalos",)"
            R"("params":{"duration":60,"timed":true},"style":"neon","title":"Top"}])");

  const auto back = read_overlay_list(stored);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, (std::vector<Overlay>{first, second}));

  json::Value spoiled = stored;
  spoiled.push_back(json::Value::parse(R"({"id": 3})"));
  EXPECT_FALSE(read_overlay_list(spoiled).has_value());
  EXPECT_FALSE(read_overlay_list(json::Value::object()).has_value());
  EXPECT_TRUE(read_overlay_list(json::Value::array())->empty());
}

TEST(PackageTag, NamesChannelSourceAndVersion) {
  PackageState package;
  package.version = "1.3.0";
  package.channel = "beta";
  package.source = PackageSource::Remote;
  EXPECT_EQ(json::to_text(package_tag(package)), R"({"channel":"beta","source":"remote","version":"1.3.0"})");
  package.source = PackageSource::Embedded;
  EXPECT_EQ(package_tag(package)["source"], "embedded");
}

TEST(RowCount, SavedAndResolvedCounts) {
  const std::optional<CountCfg> none;
  const std::optional<CountCfg> bounds = CountCfg{1, 10, 5};
  const std::optional<CountCfg> narrow = CountCfg{3, 6, 4};
  const std::optional<CountCfg> wide = CountCfg{0, 40, 4};
  const std::optional<CountCfg> reversed = CountCfg{8, 3, 5};
  struct Case {
    const std::optional<CountCfg>* bounds;
    std::uint8_t count;
    std::optional<std::uint8_t> saved;
    std::uint8_t resolved;
  };
  const Case cases[] = {
      {&none, 0, 1, 1},       {&none, 7, 7, 7},         {&none, 200, 10, 10},   {&none, 255, 10, 10},
      {&bounds, 0, std::nullopt, 1}, {&bounds, 1, 1, 1}, {&bounds, 10, 10, 10}, {&bounds, 11, std::nullopt, 10},
      {&narrow, 2, std::nullopt, 3}, {&narrow, 7, std::nullopt, 6}, {&narrow, 4, 4, 4},
      {&wide, 0, 0, 1},       {&wide, 25, 25, 10},
      // Reversed bounds: nothing can be saved, and resolving clamps into 3..8 without fault.
      {&reversed, 5, std::nullopt, 5}, {&reversed, 0, std::nullopt, 3}, {&reversed, 9, std::nullopt, 8},
      {&reversed, 255, std::nullopt, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saved_row_count(*c.bounds, c.count), c.saved) << int(c.count);
    EXPECT_EQ(resolved_row_count(*c.bounds, c.count), c.resolved) << int(c.count);
  }
}

}  // namespace
}  // namespace overlay_test
}  // namespace qv::app::overlays
