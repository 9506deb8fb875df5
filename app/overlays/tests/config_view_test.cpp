// Tests of the configuration view: a byte-exact golden of the built-in package's view, and the
// field forms that the built-in package does not show.
#include "overlays/resolve.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "overlays/commands.hpp"
#include "overlays/tests/manifest_fixture.hpp"
#include "overlays/tests/service_fixture.hpp"

namespace qv::app::overlays {
namespace config_view_test {
namespace {

// Checks the JSON text of the configuration view and the way stored overlays are resolved against
// the package. The first test renders a whole service and compares it byte for byte with a golden
// file, which an environment variable can rewrite just before the comparison. The second leaves
// the service out and renders a changed manifest, to reach field forms that the built-in package
// lacks. The third loads a stored list, resyncs and inspects the resolved overlays.
std::string read_file(const std::string& path) {
  // Binary mode here and in the golden write stops platforms that translate line endings from
  // hiding a byte difference. A file that cannot be opened reads as "", which then fails the
  // comparison.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConfigView, BuiltInPackageGolden) {
  // Without the local API the view has a fixed port, which a golden text needs.
  testing::ServiceFixture fx(false);
  fx.flags->set(kOverlaysFlag, false);
  // Overlay 5 names a kind that the package does not have. The view must still show it with its
  // own parameters, because it lists the stored overlays and not the resolved ones.
  fx.settings->values[std::string(kOverlaysKey)] = json::Value::parse(
      R"([{"id": 2, "name": "Regalos", "kind": "top_gifters", "style": "neon", "title": "Top", "count": 5,
           "params": {}},
          {"id": 5, "name": "Gone", "kind": "retired_kind", "style": "old", "title": "T", "count": 0,
           "accent": "#a1b2c3", "params": {"x": 1.5}}])");
  ASSERT_EQ(fx.run(fx.service->load_list()), ListLoad::Loaded);
  const std::string view = json::to_text(overlay_config_view(*fx.service)) + "\n";
  const std::string golden_path = std::string(QV_OVERLAYS_TEST_DATA) + "/config_view.golden.json";
  // The temporary stream closes at the end of this statement, so the file is complete when it is
  // read below. With the variable set, the comparison shows little more than that the write
  // worked; the searches after it still test the content.
  if (std::getenv("QV_WRITE_GOLDEN") != nullptr) std::ofstream(golden_path, std::ios::binary) << view;
  EXPECT_EQ(view, read_file(golden_path)) << "QV_WRITE_GOLDEN=1 rewrites " << golden_path;
  // Without a local API the port is 17920; "items" holds the overlay whose kind is gone.
  EXPECT_NE(view.find(R"({"enabled":false,"port":17920,"items":[{"id":2,"name":"Regalos","kind":"top_gifters")"),
            std::string::npos);
  // The closing brackets show that "params" ends an item and that overlay 5 is the last one.
  EXPECT_NE(view.find(R"("accent":"#a1b2c3","params":{"x":1.5}}])"), std::string::npos);
}

TEST(ConfigView, FieldForms) {
  json::Value document = testing::base_manifest();
  // This field gathers the special forms. Its unrecognised type is written as "unknown", the null
  // default is kept, the bound 10 comes out as 10.0, and a false unit_i18n is left out.
  document["kinds"][0]["controls"]["config"].push_back(json::Value::parse(
      R"({"key": "n", "type": "sparkles", "label": "N", "default": null, "min": 10, "max": 12.5, "unit": "s", "unit_i18n": false})"));
  document["kinds"][0]["controls"]["groups"] = json::Value::parse(R"([{"id": "g", "label": "G"}])");
  const auto manifest = parse_manifest(document);
  ASSERT_TRUE(manifest) << manifest.error().text;
  const std::string text = json::to_text(manifest_view(*manifest));
  // The first 94 characters fix the order of the leading members, which a search for single
  // members would not.
  EXPECT_EQ(text.substr(0, 94),
            R"({"schema":"quorvane-overlays/v1","version":"9.9.9","requires":{"overlay_api":2},"kinds":[{"id")");
  EXPECT_NE(text.find(R"("img":null,"glyph":null,"count":{"min":1,"max":10,"default":3},"controls":{"schema")"),
            std::string::npos);
  EXPECT_NE(text.find(R"("groups":[{"id":"g","label":"G"}],"sections":[],"presets":[],"config":[)"), std::string::npos);
  EXPECT_NE(text.find(R"({"key":"mode","type":"select","label":"Modo","default":"timer","options":[)"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"key":"n","type":"unknown","label":"N","default":null,"min":10.0,"max":12.5,"unit":"s"})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("texts":{},"sources":{"clock":{"op":"timer"}},"actions":[{"id":"start","icon":"",)"
                      R"("confirm":false,"primary":false,"do":[{"cmd":"start","source":"clock"}]}]}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("styles":[{"id":"tm-bar","w":800,"h":170,"kinds":["timer"],"name":{},"description":{}}]})"),
            std::string::npos);
}

TEST(ConfigView, ResolvedOverlaysFollowThePackageAndTheFlag) {
  testing::ServiceFixture fx;
  fx.settings->values[std::string(kOverlaysKey)] = json::Value::parse(
      R"([{"id": 1, "name": "a", "kind": "viewers", "style": "view-chip", "title": "t", "count": 0},
          {"id": 2, "name": "b", "kind": "viewers", "style": "view-chip", "title": "t", "count": 25},
          {"id": 3, "name": "c", "kind": "top_gifters", "style": "neon", "title": "t", "count": 0},
          {"id": 4, "name": "d", "kind": "retired_kind", "style": "neon", "title": "t", "count": 3}])");
  ASSERT_EQ(fx.run(fx.service->load_list()), ListLoad::Loaded);
  fx.service->resync();
  const std::vector<OverlayView> views = fx.service->list();
  // Overlay 4 drops out because its kind is not in the package; the others keep their stored
  // order.
  ASSERT_EQ(views.size(), 3u);
  // Resolving clamps counts to 1 to 10 for both kinds here: 0 becomes 1 and 25 becomes 10. That
  // includes top_gifters, where a save refuses 0, since a stored list can hold values that a save
  // would not accept.
  EXPECT_EQ(views[0].count, 1);
  EXPECT_EQ(views[1].count, 10);
  EXPECT_EQ(views[2].count, 1);
  EXPECT_EQ(views[0].pkg, (json::Value{{"channel", "stable"}, {"source", "embedded"}, {"version", "1.2.2"}}));
  // The stored overlay has no parameters at all, so these values are the defaults of its kind.
  EXPECT_EQ(json::Value(views[0].params), (json::Value{{"show_chart", true}, {"show_peak", true}, {"show_unique", false}}));
  EXPECT_FALSE(views[0].sources.empty());
  EXPECT_EQ(fx.service->get(4), std::nullopt);
  EXPECT_GE(fx.link->syncs, 1);

  // A source check that refuses leaves the overlay out without touching the stored list.
  EXPECT_EQ(resolve_overlay(fx.service->overlays()[0], fx.service->current_package(), "es",
                            [](const SourceMap&) { return std::optional<std::string>("sources.viewers: mal"); }),
            std::nullopt);
}

}  // namespace
}  // namespace config_view_test
}  // namespace qv::app::overlays
