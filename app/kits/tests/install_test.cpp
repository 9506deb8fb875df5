// tests/install_test.cpp - kits_install against the fake cloud and CDN with real signed packages:
// the web kit's whole road, the refusals before any download, the folder rules, moving a kit,
// a record that cannot be saved, and a download resumed by the next install.
#include <gtest/gtest.h>

#include "kits_fixture.hpp"
#include "qv/kits_core/signature.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::kits {
namespace install_test {
namespace {

using namespace testing;
using qv::testing::KitPackageFile;

// Runs the install command against packages that publish() builds and scripts, then compares the
// returned record with the files on disk, the served index, the progress events, the log and the
// requests the fake server saw. Steps inside a test build on each other: a later install relies on
// the record, the folder or the partial download that an earlier one left, so their order matters.
// Refusals are told apart by the text code_of() returns.
class InstallTest : public KitsFixture {};

// A missing file reads as an empty string, so a comparison with the expected content fails without
// throwing.
std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A few hundred kilobytes that do not compress, so the download comes in many chunks.
std::string noise(std::size_t bytes) {
  std::string out(bytes, '\0');
  // A xorshift generator with a fixed seed gives the same bytes on each run. The seed must not be
  // zero, because a zero state stays zero.
  std::uint32_t state = 2463534242u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return out;
}

TEST_F(InstallTest, AWebKitIsDownloadedVerifiedInstalledRecordedAndServed) {
  // The large script matters for the progress checks: a kit of a few bytes could arrive in one
  // chunk and leave too few events.
  const auto kit = publish(kWebGame, "mygame", "web", "1.0.0",
                           {{"index.html", "<h1>hola</h1>"}, {"js/app.js", noise(400'000)}}, "index.html");
  // The folder is passed on purpose. The root expected below lies in the data folder, which shows
  // that a web kit ignores the argument.
  const auto installed = install(kWebGame, "/ignored/for/web");
  ASSERT_TRUE(installed) << installed.error().code;

  const std::filesystem::path root = data_dir() / "kits" / "web" / "mygame";
  EXPECT_EQ((*installed)["game_id"], kWebGame);
  EXPECT_EQ((*installed)["slug"], "mygame");
  EXPECT_EQ((*installed)["target"], "web");
  EXPECT_EQ((*installed)["root"], root.string());
  EXPECT_EQ((*installed)["entry"], "index.html");
  EXPECT_EQ((*installed)["installed_at"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(content_of(root / "index.html"), "<h1>hola</h1>");
  // is_empty throws for a missing folder, so the cache folder must still exist, with the finished
  // download removed from it.
  EXPECT_TRUE(std::filesystem::is_empty(data_dir() / "kits" / "cache"));
  const auto served = index_->lookup("mygame");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->folder, root);
  EXPECT_EQ(served->entry, "index.html");
  const auto listed = run(kits_list(*service_));
  ASSERT_TRUE(listed);
  // The install's answer and the listed record must agree field for field, though the second is
  // read back from the database.
  EXPECT_EQ(*listed, json::OrderedValue::array({*installed}));

  // "downloading" from 0, at most once per whole percent, then "verifying" and "installing".
  const auto events = progress_->taken();
  // The checks below read the first, the last and the last but one event; four events keep these
  // apart and leave at least one between them.
  ASSERT_GE(events.size(), 4U);
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "kits://progress");
    EXPECT_EQ(payload["game_id"], kWebGame);
  }
  EXPECT_EQ(events.front().second, (json::Value{{"game_id", kWebGame}, {"phase", "downloading"}, {"received", 0},
                                                {"total", kit.size_bytes}}));
  // "verifying" still carries the full byte count, while "installing" sets both numbers back to 0.
  EXPECT_EQ(events[events.size() - 2].second["phase"], "verifying");
  EXPECT_EQ(events[events.size() - 2].second["received"], kit.size_bytes);
  EXPECT_EQ(events.back().second, (json::Value{{"game_id", kWebGame}, {"phase", "installing"}, {"received", 0},
                                               {"total", 0}}));
  std::uint64_t last_percent = 0;
  // Leaves out the first event and the last two: with 10 events, i runs from 1 to 7. Adding 2 to i
  // avoids a subtraction from an unsigned size.
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i].second["phase"], "downloading");
    // Integer division gives the whole percent: of 200,000 bytes, 1,999 make 0 and 2,000 make 1.
    // Since last_percent starts at 0, a second event within the first percent fails too.
    const std::uint64_t percent = events[i].second["received"].get<std::uint64_t>() * 100 / kit.size_bytes;
    EXPECT_GT(percent, last_percent) << "one event per whole percent";
    last_percent = percent;
  }
  EXPECT_GT(events.size(), 5U) << "a download of many chunks reports its percentages";
  EXPECT_EQ(log_.count("kits.installed"), 1U);
}

// The cases share one service and one fake cloud, and none of them may install anything, so the
// checks after the loop cover them all at once.
TEST_F(InstallTest, RefusalsComeBeforeAnyDownloadOrFile) {
  struct Case {
    std::string name;
    std::string game;
    // Sets the cloud's answer just before the case runs. The two malformed ids leave it empty,
    // since they must be refused without asking the cloud.
    std::function<void()> script;
    std::string code;
  };
  const std::string base = cloud_.base_url();
  // The fields are merged over the defaults, so a case can replace the slug or the platform as
  // well as add a release.
  const auto detail = [&](std::string game, json::Value fields) {
    json::Value body = {{"slug", "mygame"}, {"platform", "web"}};
    body.update(fields);
    cloud_.on("GET", "/v1/games/" + game).reply(200, body.dump());
  };
  // This has the fields of a real release but no package behind it. The hash and the signature
  // play no part here, because each case must end before a download.
  const json::Value release = {{"release_id", "r"},
                               {"version", "1.0.0"},
                               {"target", "web"},
                               {"url", base + "/kits/mygame.zip"},
                               {"size_bytes", 10},
                               {"sha256", std::string(64, 'a')},
                               {"signature", "x"}};
  // Changes one field in a copy, so the shared release stays as it is for the other cases.
  const auto with = [&](std::string key, json::Value value) {
    json::Value changed = release;
    changed[key] = std::move(value);
    return changed;
  };
  const std::string game(kWebGame);
  const std::vector<Case> cases = {
      {"upper-case id", "0190F7A2-1C2B-7D3E-8F40-000000000001", [] {}, "COMMON_VALIDATION_FAILED"},
      {"id without hyphens", "0190f7a21c2b7d3e8f40000000000001", [] {}, "COMMON_VALIDATION_FAILED"},
      {"release null", game, [&] { detail(game, {{"release", nullptr}}); }, "no_release"},
      {"release absent", game, [&] { detail(game, json::Value::object()); }, "no_release"},
      {"web release of a gta game", game, [&] { detail(game, {{"platform", "gta"}, {"release", release}}); },
       "release_invalid"},
      {"download outside the kits prefix", game,
       [&] { detail(game, {{"release", with("url", "https://cdn.evil.example/kits/mygame.zip")}}); },
       "url_not_allowed"},
      {"slug that is no slug", game, [&] { detail(game, {{"slug", "My Game"}, {"release", release}}); },
       "release_invalid"},
      {"game unknown to the cloud", game,
       [&] { cloud_.on("GET", "/v1/games/" + game).reply(404, auth::testing::cloud_error_body("GAME_NOT_FOUND")); },
       "GAME_NOT_FOUND"},
      {"answer without a body", game, [&] { cloud_.on("GET", "/v1/games/" + game).reply(204); }, "COMMON_INTERNAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.script();
    const auto outcome = install(c.game);
    EXPECT_EQ(code_of(outcome), c.code);
    // The codes left out here do not belong to the kit errors, so no key below "games:kit.errors."
    // is expected for them.
    if (!outcome && c.code != "COMMON_VALIDATION_FAILED" && c.code != "COMMON_INTERNAL" &&
        c.code != "GAME_NOT_FOUND") {
      EXPECT_EQ(outcome.error().i18n_key, "games:kit.errors." + c.code);
    }
  }
  // Not even the kits folder may exist by now: the refusals come before the cache or a kit folder
  // is created.
  EXPECT_TRUE(cdn_requests().empty());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "kits"));
  // The first block of the upper-case id is enough to find a request made for it, since the valid
  // id is written in lower case.
  const auto upper_case = [](const std::string& r) { return r.find("0190F7A2") != std::string::npos; };
  EXPECT_FALSE(std::ranges::any_of(sent(), upper_case))
      << "a malformed id is refused before any request";
}

// The kit is published before the refusals, so they can only come from the folder argument and not
// from a missing release.
TEST_F(InstallTest, AFivemKitNeedsAWritableFolderAndFollowsItsRecordedFolder) {
  publish(kFivemGame, "my-res", "fivem", "1.0.0", {{"fxmanifest.lua", "fx"}, {"client/main.lua", "client"}});
  std::filesystem::create_directories(place("server-a"));
  testing::write_text(place("not-a-folder"), "file");
  EXPECT_EQ(code_of(install(kFivemGame)), "folder_required");
  EXPECT_EQ(code_of(install(kFivemGame, "   ")), "folder_required") << "white space is no folder";
  EXPECT_EQ(code_of(install(kFivemGame, place("missing").string())), "folder_invalid");
  EXPECT_EQ(code_of(install(kFivemGame, place("not-a-folder").string())), "folder_invalid");
  // None of the four refusals fetched the zip, so the folder is checked before the download.
  EXPECT_TRUE(cdn_requests().empty());

  const auto first = install(kFivemGame, place("server-a").string());
  ASSERT_TRUE(first) << first.error().code;
  // The kit gets a folder of its own, named by its slug, inside the chosen one.
  EXPECT_EQ((*first)["root"], (place("server-a") / "my-res").string());
  EXPECT_EQ(content_of(place("server-a") / "my-res" / "client" / "main.lua"), "client");
  EXPECT_FALSE(index_->lookup("my-res")) << "only web kits are served";

  // A new version without a folder goes where the recorded one is, handing it to the installer.
  publish(kFivemGame, "my-res", "fivem", "1.1.0", {{"fxmanifest.lua", "fx 1.1"}, {"client/main.lua", "client"}});
  const auto again = install(kFivemGame);
  ASSERT_TRUE(again) << again.error().code;
  EXPECT_EQ((*again)["version"], "1.1.0");
  EXPECT_EQ((*again)["root"], (place("server-a") / "my-res").string());
  EXPECT_EQ(content_of(place("server-a") / "my-res" / "fxmanifest.lua"), "fx 1.1");
  // The root did not change, so there is no old folder to clean. Cleaning here would hit the files
  // that were just installed.
  EXPECT_EQ(log_.count("kits.previous_root_cleaned"), 0U);
}

// The GTA V folder is told by the files in it: an empty folder is refused, while one that holds a
// file named GTA5.exe passes, whatever that file contains.
TEST_F(InstallTest, AGtavKitWithoutAFolderOrAGtaFolderIsRefused) {
  publish(kGtaGame, "my-mod", "gtav", "1.0.0", {{"my-mod.lua", "mod"}});
  std::filesystem::create_directories(place("not-gta"));
  testing::write_text(place("gta") / "GTA5.exe", "exe");
  EXPECT_EQ(code_of(install(kGtaGame)), "folder_required") << "nothing is detected on this platform";
  EXPECT_EQ(code_of(install(kGtaGame, place("not-gta").string())), "folder_invalid");
  const auto installed = install(kGtaGame, place("gta").string());
  ASSERT_TRUE(installed) << installed.error().code;
  // Files go straight into the game's scripts folder; unlike a FiveM kit, this one gets no folder
  // named by its slug.
  EXPECT_EQ((*installed)["root"], (place("gta") / "scripts").string());
  EXPECT_EQ(content_of(place("gta") / "scripts" / "my-mod.lua"), "mod");
}

// server-a holds the first install, server-b is the target of the move that fails and server-c of
// the one that succeeds.
TEST_F(InstallTest, MovingAKitRemovesTheOldFolderOnlyOnceTheNewRecordIsSaved) {
  publish(kFivemGame, "my-res", "fivem", "1.0.0", {{"fxmanifest.lua", "fx"}, {"client/main.lua", "client"}});
  std::filesystem::create_directories(place("server-a"));
  std::filesystem::create_directories(place("server-b"));
  std::filesystem::create_directories(place("server-c"));
  ASSERT_TRUE(install(kFivemGame, place("server-a").string()));
  // This edit must outlive both moves: the failed one may not touch the old folder, and the
  // successful one may remove only unchanged files.
  testing::write_text(place("server-a") / "my-res" / "client" / "main.lua", "changed by the user");

  // The save fails: the new folder is taken back and the record still names the old one, whose
  // files are all there.
  execute("CREATE TRIGGER refuse_kits BEFORE INSERT ON installed_kits BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
  // The trigger aborts the insert inside SQLite, so the failure comes from the database and
  // reaches the caller as COMMON_INTERNAL, not as a kit error.
  EXPECT_EQ(code_of(install(kFivemGame, place("server-b").string())), "COMMON_INTERNAL");
  EXPECT_FALSE(std::filesystem::exists(place("server-b") / "my-res" / "fxmanifest.lua"));
  EXPECT_EQ(content_of(place("server-a") / "my-res" / "fxmanifest.lua"), "fx");
  EXPECT_EQ(content_of(place("server-a") / "my-res" / "client" / "main.lua"), "changed by the user");
  const auto recorded = run(kits_list(*service_));
  ASSERT_TRUE(recorded);
  // Stops the test here if the list is empty, because the next line reads its first element.
  ASSERT_EQ(recorded->size(), 1U);
  EXPECT_EQ((*recorded)[0]["root"], (place("server-a") / "my-res").string());

  // Saved: the old folder loses its unchanged files and keeps the one the user changed.
  execute("DROP TRIGGER refuse_kits;");
  const auto moved = install(kFivemGame, place("server-c").string());
  ASSERT_TRUE(moved) << moved.error().code;
  EXPECT_FALSE(std::filesystem::exists(place("server-a") / "my-res" / "fxmanifest.lua"));
  EXPECT_EQ(content_of(place("server-a") / "my-res" / "client" / "main.lua"), "changed by the user");
  EXPECT_EQ(content_of(place("server-c") / "my-res" / "fxmanifest.lua"), "fx");
  // Both moves are counted: a 2 would mean that the failed move had cleaned the old folder as
  // well.
  EXPECT_EQ(log_.count("kits.previous_root_cleaned"), 1U);
}

// The first install is cut off and the second must finish it from the bytes on disk; a last
// install then shows that a refused package leaves nothing behind.
TEST_F(InstallTest, AFailedDownloadKeepsItsBytesForTheNextInstallsRange) {
  const auto kit = publish(kWebGame, "mygame", "web", "1.0.0", {{"index.html", noise(200'000)}}, "index.html");
  const std::string bytes = read_bytes(kit.zip);
  // Takes the place of the route publish() set: the first answer breaks off after 50,000 bytes,
  // and later ones honour a range, so the second install can ask for the rest.
  cloud_.on("GET", "/kits/mygame-1.0.0.zip").reply(200, bytes).cut_after(50'000).times(1).reply_ranged(bytes);
  const auto failed = install(kWebGame);
  EXPECT_EQ(code_of(failed), "download_failed");
  // The name holds both the game id and the version, so a partial 1.0.0 is not taken for the start
  // of 2.0.0.
  const std::filesystem::path cache = data_dir() / "kits" / "cache" / (std::string(kWebGame) + "-1.0.0.zip.part");
  ASSERT_TRUE(std::filesystem::exists(cache));
  // The size is measured and not assumed to be 50,000, since it is not fixed how many of the sent
  // bytes reached the file.
  const std::uintmax_t kept = std::filesystem::file_size(cache);
  EXPECT_GT(kept, 0U);

  const auto installed = install(kWebGame);
  ASSERT_TRUE(installed) << installed.error().code;
  const auto requests = cdn_requests();
  // One request for each install: the fixture passes an empty list of retry delays, so the cut
  // download is not tried again within the first install.
  ASSERT_EQ(requests.size(), 2U);
  // The range starts at the first byte that is not on disk. With 50,000 bytes kept, these are
  // bytes 0 to 49,999 and the header reads bytes=50000-.
  EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kept) + "-");
  EXPECT_FALSE(std::filesystem::exists(cache));

  // A package signed by another key is refused, and its cache file removed.
  const auto other = publish(kWebGame, "mygame", "web", "2.0.0", {{"index.html", "x"}}, "index.html");
  // Size, hash and signed message all fit the package, so the key is the only thing left to
  // refuse. A wrong hash here would end the install with another code.
  json::Value release = {{"release_id", "r"}, {"version", "2.0.0"}, {"target", "web"},
                         {"url", cloud_.base_url() + "/kits/mygame-2.0.0.zip"}, {"size_bytes", other.size_bytes},
                         {"sha256", other.sha256},
                         {"signature", qv::testing::MinisignTool().sign_file(
                                           other.zip, kits_core::kit_signed_message(
                                                          {kWebGame, "2.0.0", "web", other.sha256}))}};
  // Replaces only the game detail. The zip route from publish() stays, so the download succeeds
  // and the signature check is reached.
  cloud_.on("GET", "/v1/games/" + kWebGame)
      .reply(200, json::Value{{"slug", "mygame"}, {"platform", "web"}, {"release", release}}.dump());
  EXPECT_EQ(code_of(install(kWebGame)), "signature_invalid");
  EXPECT_TRUE(std::filesystem::is_empty(data_dir() / "kits" / "cache"));
}

}  // namespace
}  // namespace install_test
}  // namespace qv::app::kits
