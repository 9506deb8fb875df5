// Tests of the files the local API serves from the program: the overlay page shell and client,
// the built-in manifest and the harness.
#include "local_api/web_files.hpp"

#include <gtest/gtest.h>

#include <map>

#include "overlays/builtin_package.hpp"

namespace qv::app::local_api {
namespace web_files_test {
namespace {

// The overlay table is checked for its page shell and its manifest, the two root files the overlay
// page starts from.
TEST(WebFiles, OverlayTableHoldsTheShellAndTheManifest) {
  const auto files = overlay_web_files();
  const std::string& shell = files->at("index.html");
  // The exact byte count pins the whole shell, so an edit to the page needs a new number here; the
  // searches below then show which of the required tags went missing.
  EXPECT_EQ(shell.size(), 356U);
  EXPECT_TRUE(shell.starts_with("<!doctype html>\n<html lang=\"es\">"));
  EXPECT_NE(shell.find(R"(<meta name="viewport" content="width=device-width, initial-scale=1">)"), std::string::npos);
  EXPECT_NE(shell.find(R"(<link rel="icon" href="data:,">)"), std::string::npos);
  EXPECT_NE(shell.find("<style>html,body{margin:0;background:transparent;overflow:hidden}</style>"), std::string::npos);
  EXPECT_NE(shell.find(R"(<script type="module" src="/overlay/assets/overlay.js"></script>)"), std::string::npos);
  EXPECT_EQ(files->at("manifest.json"), overlays::embedded_manifest_text());
  // The manifest is parsed from the same table that is served, so this also proves that the stored
  // text is valid. ASSERT stops the test here because the next line dereferences the optional.
  const std::optional<json::Value> manifest = qv::local_api::embedded_manifest(*files);
  ASSERT_TRUE(manifest);
  EXPECT_EQ((*manifest)["version"], overlays::kEmbeddedVersion);
}

// The page client: its entry, shared styles, 11 core modules, one module per kind, a script and a
// stylesheet per design, 10 fonts and 16 pictures, beside the shell and the manifest.
TEST(WebFiles, OverlayTableHoldsThePageClientOfEveryKindAndDesign) {
  const auto files = overlay_web_files();
  const std::optional<json::Value> manifest = qv::local_api::embedded_manifest(*files);
  ASSERT_TRUE(manifest);
  // Counts files by the part of the path before the first slash: "styles/king-base.css" adds one
  // to "styles", while "overlay.js" has no slash and adds one to "".
  std::map<std::string, int> by_folder;
  for (const auto& [path, bytes] : *files) {
    const std::size_t slash = path.find('/');
    ++by_folder[slash == std::string::npos ? "" : path.substr(0, slash)];
    EXPECT_FALSE(bytes.empty()) << path;
  }
  // The four files under "" are index.html, manifest.json, overlay.js and base.css. A folder that
  // is new or gone changes the map as well, so a stray file fails here even when the total stays
  // the same.
  EXPECT_EQ(by_folder, (std::map<std::string, int>{
                           {"", 4}, {"core", 11}, {"kinds", 11}, {"styles", 109}, {"fonts", 10}, {"img", 16}}));
  // The sum of the folders above: 4 + 11 + 11 + 109 + 10 + 16 = 161.
  EXPECT_EQ(files->size(), 161U);
  for (const char* path :
       {"overlay.js", "base.css", "styles/king-base.css", "styles/tb-base.css", "styles/poll-base.css"}) {
    EXPECT_TRUE(files->contains(path)) << path;
  }
  // The manifest drives this loop and the next, so a kind or design listed there without its files
  // fails with its id or path in the message.
  for (const json::Value& kind : (*manifest)["kinds"]) {
    EXPECT_TRUE(files->contains("kinds/" + kind["id"].get<std::string>() + ".js")) << kind["id"];
  }
  for (const json::Value& style : (*manifest)["styles"]) {
    for (const char* extension : {".js", ".css"}) {
      const std::string path = "styles/" + style["id"].get<std::string>() + extension;
      EXPECT_TRUE(files->contains(path)) << path;
    }
  }
  for (const auto& [path, bytes] : *files) {
    if (path.starts_with("fonts/")) {
      // A WOFF2 file begins with the signature "wOF2", so a font still wrapped in another
      // compression would not pass.
      EXPECT_TRUE(path.ends_with(".woff2") && bytes.starts_with("wOF2")) << path;
    }
  }
}

TEST(WebFiles, OverlayTableHoldsTheKindPicturesAsWebp) {
  const auto files = overlay_web_files();
  const std::optional<json::Value> manifest = qv::local_api::embedded_manifest(*files);
  ASSERT_TRUE(manifest);
  for (const json::Value& kind : (*manifest)["kinds"]) {
    const std::string path = "img/" + kind["img"].get<std::string>() + ".webp";
    ASSERT_TRUE(files->contains(path)) << path;
    const std::string& bytes = files->at(path);
    // A WebP file is a RIFF container: bytes 0 to 3 are "RIFF", 4 to 7 hold a size, and 8 to 11
    // are "WEBP", hence the substring at 8.
    EXPECT_TRUE(bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") << path;
  }
}

TEST(WebFiles, HarnessTableHoldsItsFourFiles) {
  const auto files = harness_web_files();
  for (const char* name : {"index.html", "harness.js", "harness.css", "logo.svg"}) {
    ASSERT_TRUE(files->contains(name)) << name;
    EXPECT_FALSE(files->at(name).empty()) << name;
  }
  // The language placeholder must still be in the stored page, so the table holds the template and
  // not a filled-in copy.
  EXPECT_NE(files->at("index.html").find("{{lang}}"), std::string::npos);
  // With the four names found above, a size of 4 rules out extra files.
  EXPECT_EQ(files->size(), 4U);
}

}  // namespace
}  // namespace web_files_test
}  // namespace qv::app::local_api
