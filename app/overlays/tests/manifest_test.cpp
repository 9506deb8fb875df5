// Tests of reading and checking a package manifest: the error text of every malformed document,
// the order of the checks, what reads as absent or default, the record array form and find_kind.
#include "overlays/manifest.hpp"

#include <gtest/gtest.h>

#include "manifest_fixture.hpp"

namespace qv::app::overlays {
namespace manifest_test {
namespace {

using testing::base_manifest;
using testing::expect_patch_cases;
using testing::manifest_error;
using testing::patched;

TEST(ParseManifest, ReadsTheBaseDocument) {
  const auto manifest = parse_manifest(base_manifest());
  ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
  EXPECT_EQ(manifest->version, "9.9.9");
  EXPECT_EQ(manifest->requirements.overlay_api, 2U);
  ASSERT_EQ(manifest->kinds.size(), 1U);
  const Kind& kind = manifest->kinds[0];
  EXPECT_EQ(kind.icon, "");
  EXPECT_FALSE(kind.img.has_value());
  EXPECT_TRUE(kind.texts.empty());
  ASSERT_TRUE(kind.count.has_value());
  EXPECT_EQ(kind.count->initial, 3);
  ASSERT_EQ(kind.actions.size(), 1U);
  EXPECT_FALSE(kind.actions[0].confirm);
  EXPECT_FALSE(kind.actions[0].primary);
  EXPECT_EQ(kind.actions[0].icon, "");
  EXPECT_EQ(manifest->styles[0].w, 800U);
}

TEST(ParseManifest, MalformedDocumentsNameTheirFirstProblem) {
  expect_patch_cases({
      {"/schema", R"("quorvane-overlays/v2")", "manifest: schema quorvane-overlays/v2"},
      {"/schema", "", "manifest: missing field `schema`"},
      {"/schema", "7", "manifest: invalid type: integer `7`, expected a string"},
      {"/requires", "", "manifest: missing field `requires`"},
      {"/requires", "null", "manifest: invalid type: null, expected struct Requires"},
      {"/requires/overlay_api", "3", "manifest: pide overlay_api 3"},
      {"/requires/overlay_api", "-1", "manifest: invalid value: integer `-1`, expected u32"},
      {"/requires/overlay_api", "4294967296", "manifest: invalid value: integer `4294967296`, expected u32"},
      {"/requires/overlay_api", "2.0", "manifest: invalid type: floating point `2.0`, expected u32"},
      {"/kinds", "null", "manifest: invalid type: null, expected a sequence"},
      {"/styles", "", "manifest: missing field `styles`"},
      {"/kinds/0/id", "", "manifest: missing field `id`"},
      {"/kinds/0/controls", "", "manifest: missing field `controls`"},
      {"/kinds/0/controls", "null", "manifest: invalid type: null, expected struct Controls"},
      {"/kinds/0/count/max", "300", "manifest: invalid value: integer `300`, expected u8"},
      {"/kinds/0/count/default", "", "manifest: missing field `default`"},
      {"/kinds/0/count", "[1, 10]", "manifest: invalid length 2, expected struct CountCfg with 3 elements"},
      {"/kinds/0/count", "[1, 10, 3, 4]", "manifest: invalid length 4, expected fewer elements in array"},
      {"/kinds/0/count", R"("1-10")", R"(manifest: invalid type: string "1-10", expected struct CountCfg)"},
      {"/kinds/0/texts", "null", "manifest: invalid type: null, expected a map"},
      {"/kinds/0/texts", R"({"es": {"name": 1}})", "manifest: invalid type: integer `1`, expected a string"},
      {"/kinds/0/sources", "[]", "manifest: invalid type: sequence, expected a map"},
      {"/kinds/0/actions", "null", "manifest: invalid type: null, expected a sequence"},
      {"/kinds/0/actions/0/do", "", "manifest: missing field `do`"},
      {"/kinds/0/actions/0/confirm", "null", "manifest: invalid type: null, expected a boolean"},
      {"/kinds/0/actions/0/when", R"({"source": "clock"})", "manifest: missing field `in`"},
      {"/kinds/0/actions/0/if", "true", "manifest: invalid type: boolean `true`, expected struct VisibleIf"},
      {"/styles/0/w", R"("800")", R"(manifest: invalid type: string "800", expected u32)"},
      {"/styles/0/kinds", "", "manifest: missing field `kinds`"},
      {"/styles/0/name", R"({"es": null})", "manifest: invalid type: null, expected a string"},
      {"/styles/0/kinds", R"(["timer", "nope"])", "manifest: el diseño tm-bar nombra un kind que no existe"},
      {"/kinds/0/count/min", "11", "manifest: el kind timer tiene count.min mayor que count.max"},
  });
  EXPECT_EQ(manifest_error(json::Value(nullptr)), "manifest: invalid type: null, expected struct Manifest");
  EXPECT_EQ(manifest_error(json::Value::parse(R"(["quorvane-overlays/v1", "1.0.0", [2], []])")),
            "manifest: invalid length 4, expected struct Manifest with 5 elements");
}

TEST(ParseManifest, ChecksRunInTheirOrder) {
  // The schema is checked before the API level.
  json::Value both = patched(base_manifest(), "/schema", R"("quorvane-overlays/v0")");
  both = patched(both, "/requires/overlay_api", "9");
  EXPECT_EQ(manifest_error(both), "manifest: schema quorvane-overlays/v0");

  // Repeated kind ids are found even when no design names them, and before the design check.
  json::Value twice = base_manifest();
  twice["kinds"].push_back(twice["kinds"][0]);
  EXPECT_EQ(manifest_error(twice), "manifest: kind repetido");
  twice["styles"][0]["kinds"] = json::Value::parse(R"(["nope"])");
  EXPECT_EQ(manifest_error(twice), "manifest: kind repetido");

  // With several bad designs the first in list order is named.
  json::Value designs = base_manifest();
  designs["styles"] = json::Value::parse(R"([
      {"id": "a", "w": 1, "h": 1, "kinds": ["timer"]},
      {"id": "b", "w": 1, "h": 1, "kinds": ["x"]},
      {"id": "c", "w": 1, "h": 1, "kinds": ["y"]}])");
  EXPECT_EQ(manifest_error(designs), "manifest: el diseño b nombra un kind que no existe");

  // A read error wins over every later check.
  json::Value unreadable = patched(designs, "/schema", "null");
  EXPECT_EQ(manifest_error(unreadable), "manifest: invalid type: null, expected a string");
}

TEST(ParseManifest, AbsentOptionalsDefaultsAndUnknownKeys) {
  expect_patch_cases({
      {"/kinds/0/count", "null", ""},
      {"/kinds/0/img", "null", ""},
      {"/kinds/0/glyph", "null", ""},
      {"/kinds/0/actions/0/when", "null", ""},
      {"/kinds/0/actions/0/if", "null", ""},
      {"/kinds/0/texts", "", ""},
      {"/kinds/0/sources", "", ""},
      {"/kinds/0/actions", "", ""},
      {"/kinds/0/extra", R"({"anything": [1, 2]})", ""},
      {"/requires/extra", "true", ""},
      {"/kinds/0/actions/0/extra", "null", ""},
      {"/requires/overlay_api", "0", ""},
      // The row bounds may equal each other; the default is not compared with them.
      {"/kinds/0/count", R"({"min": 4, "max": 4, "default": 9})", ""},
      // Design ids may repeat, a design may list no kind or one kind twice.
      {"/styles/0/kinds", R"(["timer", "timer"])", ""},
      {"/styles/0/kinds", "[]", ""},
  });

  const auto manifest = parse_manifest(patched(base_manifest(), "/kinds/0/count", "null"));
  ASSERT_TRUE(manifest.has_value());
  EXPECT_FALSE(manifest->kinds[0].count.has_value());

  json::Value empty = base_manifest();
  empty["kinds"] = json::Value::array();
  empty["styles"][0]["kinds"] = json::Value::array();
  EXPECT_EQ(manifest_error(empty), "");
  empty["styles"][0]["kinds"].push_back("timer");
  EXPECT_EQ(manifest_error(empty), "manifest: el diseño tm-bar nombra un kind que no existe");
}

TEST(ParseManifest, RecordsMayBeArraysOfTheirFieldValues) {
  const json::Value document = json::Value::parse(R"([
      "quorvane-overlays/v1", "2.0.0", [1],
      [["goal_bar", "target", null, null, null, ["quorvane-controls/v1", [], [], [], []]]],
      [["goal-tube", 720, 150, ["goal_bar"]]]])");
  const auto manifest = parse_manifest(document);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
  EXPECT_EQ(manifest->requirements.overlay_api, 1U);
  EXPECT_EQ(manifest->kinds[0].icon, "target");
  EXPECT_TRUE(manifest->kinds[0].actions.empty());
  EXPECT_EQ(manifest->styles[0].h, 150U);
  EXPECT_TRUE(manifest->styles[0].name.empty());
}

TEST(FindKind, MatchesTheIdExactlyAndTakesTheFirst) {
  std::vector<Kind> kinds(3);
  kinds[0].id = "timer";
  kinds[0].icon = "first";
  kinds[1].id = "timer";
  kinds[1].icon = "second";
  kinds[2].id = "viewers";
  ASSERT_NE(find_kind(kinds, "timer"), nullptr);
  EXPECT_EQ(find_kind(kinds, "timer")->icon, "first");
  EXPECT_EQ(find_kind(kinds, "viewers"), &kinds[2]);
  EXPECT_EQ(find_kind(kinds, "Timer"), nullptr);
  EXPECT_EQ(find_kind(kinds, ""), nullptr);
}

}  // namespace
}  // namespace manifest_test
}  // namespace qv::app::overlays
