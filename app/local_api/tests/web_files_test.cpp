// Tests of the files the local API serves from the program: the overlay page shell, the built-in
// manifest and the harness.
#include "local_api/web_files.hpp"

#include <gtest/gtest.h>

#include "overlays/builtin_package.hpp"

namespace qv::app::local_api {
namespace {

TEST(WebFiles, OverlayTableHoldsTheShellAndTheManifest) {
  const auto files = overlay_web_files();
  const std::string& shell = files->at("index.html");
  EXPECT_EQ(shell.size(), 356U);
  EXPECT_TRUE(shell.starts_with("<!doctype html>\n<html lang=\"es\">"));
  EXPECT_NE(shell.find(R"(<meta name="viewport" content="width=device-width, initial-scale=1">)"), std::string::npos);
  EXPECT_NE(shell.find(R"(<link rel="icon" href="data:,">)"), std::string::npos);
  EXPECT_NE(shell.find("<style>html,body{margin:0;background:transparent;overflow:hidden}</style>"), std::string::npos);
  EXPECT_NE(shell.find(R"(<script type="module" src="/overlay/assets/overlay.js"></script>)"), std::string::npos);
  EXPECT_EQ(files->at("manifest.json"), overlays::embedded_manifest_text());
  const std::optional<json::Value> manifest = qv::local_api::embedded_manifest(*files);
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["version"], overlays::kEmbeddedVersion);
}

TEST(WebFiles, OverlayTableHoldsTheKindPicturesAsWebp) {
  const auto files = overlay_web_files();
  const std::optional<json::Value> manifest = qv::local_api::embedded_manifest(*files);
  ASSERT_TRUE(manifest);
  for (const json::Value& kind : (*manifest)["kinds"]) {
    const std::string path = "img/" + kind["img"].get<std::string>() + ".webp";
    ASSERT_TRUE(files->contains(path)) << path;
    const std::string& bytes = files->at(path);
    EXPECT_TRUE(bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") << path;
  }
}

TEST(WebFiles, HarnessTableHoldsItsFourFiles) {
  const auto files = harness_web_files();
  for (const char* name : {"index.html", "harness.js", "harness.css", "logo.svg"}) {
    ASSERT_TRUE(files->contains(name)) << name;
    EXPECT_FALSE(files->at(name).empty()) << name;
  }
  EXPECT_NE(files->at("index.html").find("{{lang}}"), std::string::npos);
  EXPECT_EQ(files->size(), 4U);
}

}  // namespace
}  // namespace qv::app::local_api
