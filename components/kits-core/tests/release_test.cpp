// Tests of the release checks and of the package-to-release match.
#include "qv/kits_core/release.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qv::kits_core {
namespace release_test {
namespace {

constexpr std::string_view kPrefix = "https://cdn.quorvane.example/kits/";

ReleaseValues good_release() {
  return {"fivem", "2.1.0", 1024, std::string(64, 'e'), "https://cdn.quorvane.example/kits/my-kit/2.1.0/kit.zip"};
}

TEST(CheckRelease, AcceptsAndGivesTheTarget) {
  EXPECT_EQ(check_release(good_release(), "gta", kPrefix), KitTarget::Fivem);
  ReleaseValues web = good_release();
  web.target = "web";
  EXPECT_EQ(check_release(web, "web", kPrefix), KitTarget::Web);
}

TEST(CheckRelease, RefusalsInOrder) {
  struct Case {
    std::string what;
    std::function<void(ReleaseValues&)> change;
    std::string platform;
    KitError error;
  };
  const auto invalid = [](std::string_view item) { return KitError::of(Code::ReleaseInvalid, item); };
  const KitError url = KitError::of(Code::UrlNotAllowed);
  const Case cases[] = {
      {"target", [](ReleaseValues& r) { r.target = "GTAV"; }, "gta", invalid("target")},
      {"fivem on a web game", [](ReleaseValues&) {}, "web", invalid("platform")},
      {"web on a gta game", [](ReleaseValues& r) { r.target = "web"; }, "gta", invalid("platform")},
      {"other platform", [](ReleaseValues&) {}, "roblox", invalid("platform")},
      {"version", [](ReleaseValues& r) { r.version = "2.1"; }, "gta", invalid("version")},
      {"size 0", [](ReleaseValues& r) { r.size_bytes = 0; }, "gta", invalid("size_bytes")},
      {"size over 90 MiB", [](ReleaseValues& r) { r.size_bytes = 94371841; }, "gta", invalid("size_bytes")},
      {"sha256", [](ReleaseValues& r) { r.sha256 = std::string(64, 'E'); }, "gta", invalid("sha256")},
      {"other host", [](ReleaseValues& r) { r.url = "https://evil.example/kits/a.zip"; }, "gta", url},
      {"http", [](ReleaseValues& r) { r.url = "http://cdn.quorvane.example/kits/a.zip"; }, "gta", url},
      {"prefix only", [](ReleaseValues& r) { r.url = std::string(kPrefix); }, "gta", url},
      {"dot dot", [](ReleaseValues& r) { r.url = std::string(kPrefix) + "a/../b.zip"; }, "gta", url},
      {"dot", [](ReleaseValues& r) { r.url = std::string(kPrefix) + "./b.zip"; }, "gta", url},
      {"empty segment", [](ReleaseValues& r) { r.url = std::string(kPrefix) + "a//b.zip"; }, "gta", url},
      {"trailing slash", [](ReleaseValues& r) { r.url = std::string(kPrefix) + "a/"; }, "gta", url},
      {"query", [](ReleaseValues& r) { r.url = std::string(kPrefix) + "a.zip?x=1"; }, "gta", url},
      {"escape", [](ReleaseValues& r) { r.url = std::string(kPrefix) + "a%2e%2e/b.zip"; }, "gta", url},
      {"host trick", [](ReleaseValues& r) { r.url = "https://cdn.quorvane.example.evil/kits/a.zip"; }, "gta", url},
  };
  for (const Case& c : cases) {
    ReleaseValues release = good_release();
    c.change(release);
    const auto checked = check_release(release, c.platform, kPrefix);
    ASSERT_FALSE(checked) << c.what;
    EXPECT_EQ(checked.error(), c.error) << c.what;
  }
}

TEST(CheckManifestMatches, GameVersionTargetThenSlug) {
  KitManifest manifest;
  manifest.game_id = "0190f7a2-1c2b-7d3e-8f40-123456789abc";
  manifest.version = "1.0.0";
  manifest.target = KitTarget::Fivem;
  manifest.slug = "my-kit";
  const std::string game = manifest.game_id;
  EXPECT_TRUE(check_manifest_matches(manifest, game, "1.0.0", "fivem", "my-kit"));
  const auto mismatch = [](std::string_view item) { return KitError::of(Code::ManifestMismatch, item); };
  EXPECT_EQ(check_manifest_matches(manifest, "0190f7a2-1c2b-7d3e-8f40-000000000000", "9.9.9", "web", "x").error(),
            mismatch("game_id"));
  EXPECT_EQ(check_manifest_matches(manifest, game, "1.0.1", "web", "x").error(), mismatch("version"));
  EXPECT_EQ(check_manifest_matches(manifest, game, "1.0.0", "gtav", "x").error(), mismatch("target"));
  // A package may not claim another game's slug: it names the kit's folder and web address.
  EXPECT_EQ(check_manifest_matches(manifest, game, "1.0.0", "fivem", "other-kit").error(), mismatch("slug"));
}

}  // namespace
}  // namespace release_test
}  // namespace qv::kits_core
