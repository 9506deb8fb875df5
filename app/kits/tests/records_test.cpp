// tests/records_test.cpp - the kit records and the commands over them on a real database: the
// list and the index load past unreadable rows, uninstall, the busy marks, opening a kit's page
// or folder, the folder picker, GTA V detection and the error codes.
#include <gtest/gtest.h>

#include "kits_fixture.hpp"
#include "platform/ui_language.hpp"
#include "qv/i18n/translate.hpp"

namespace qv::app::kits {
namespace records_test {
namespace {

using namespace testing;

// Checks the commands that work on stored kit records. Several tests skip the installer: web_row()
// gives a valid row, the test changes single columns by their index, and insert_row() writes it
// straight into the table. Such a row is unknown to the index until load_index() runs, while the
// list, open and uninstall commands read it from the database. What a command did is then read
// from its answer, the recording desktop, the index and the captured log.
class RecordsTest : public KitsFixture {
 protected:
  // A good web kit row for `game` with this slug and entry, its root in the data folder.
  std::vector<std::optional<std::string>> web_row(const std::string& game, std::string slug,
                                                  std::optional<std::string> entry = "index.html") {
    // The order is that of the table's columns, which the tests rely on when they change one: 1 is
    // the slug, 3 the target, 4 the root, 5 the entry, 6 the ledger and 7 the conflicts.
    return {game,
            slug,
            "1.0.0",
            "web",
            (data_dir() / "kits" / "web" / slug).string(),
            std::move(entry),
            R"([{"path":"index.html","sha256":")" + std::string(64, 'a') + R"(","size":1}])",
            "[]",
            "2025-03-01T18:04:05.120Z"};
  }
};

// The answer for no kits must be an empty array and not null.
TEST_F(RecordsTest, NoKitsListAsAnEmptyArray) {
  const auto listed = run(kits_list(*service_));
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, json::OrderedValue::array());
}

// One row that does not read back hides neither the other kits nor their pages; commands on its
// own game still fail, and a slug or entry that would change the page's address never reads back.
TEST_F(RecordsTest, UnreadableRowsAreSkippedByTheListAndTheIndexLoadButFailTheirOwnGame) {
  // change spoils one column of a good row, and column is the index the log must report for it,
  // counted from 0 as in web_row().
  struct Bad {
    std::string name;
    std::string game;
    std::function<void(std::vector<std::optional<std::string>>&)> change;
    int column;
  };
  // Two rows break the JSON columns and two the parts of the page address, so both kinds of check
  // are covered.
  const std::vector<Bad> bad = {
      {"ledger not JSON", "0190f7a2-1c2b-7d3e-8f40-0000000000b1", [](auto& r) { r[6] = "[{"; }, 6},
      {"conflicts not texts", "0190f7a2-1c2b-7d3e-8f40-0000000000b2", [](auto& r) { r[7] = "[1]"; }, 7},
      {"slug leaving the kits path", "0190f7a2-1c2b-7d3e-8f40-0000000000b3", [](auto& r) { r[1] = "../admin"; }, 1},
      {"entry with a query", "0190f7a2-1c2b-7d3e-8f40-0000000000b4",
       [](auto& r) { r[5] = "index.html?next=https://evil.example"; }, 5},
  };
  insert_row(web_row(kWebGame, "good-kit"));
  for (const Bad& b : bad) {
    // The last digit of the game id keeps the slugs apart: the id ending in b1 gives bad-kit-1.
    auto row = web_row(b.game, "bad-kit-" + b.game.substr(b.game.size() - 1));
    b.change(row);
    insert_row(row);
  }

  const auto listed = run(kits_list(*service_));
  ASSERT_TRUE(listed) << listed.error().code;
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ((*listed)[0]["game_id"], kWebGame);
  const auto skipped = log_.sink().events_with_key("kits.row_skipped");
  // One event for each bad row, from the single list call above. The events are fetched before the
  // commands below read the same rows again.
  ASSERT_EQ(skipped.size(), bad.size());
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const auto it = std::ranges::find_if(skipped, [&](const auto& e) { return e.text("game_id") == b.game; });
    ASSERT_NE(it, skipped.end());
    EXPECT_EQ(std::get<std::int64_t>(*it->field("column")), b.column);
    // The answer must not be not_installed, which would claim that the game has no record when an
    // unreadable one is there.
    EXPECT_EQ(code_of(run(kits_open_game(GameArgs{b.game}, *service_))), "COMMON_INTERNAL");
    EXPECT_EQ(code_of(run(kits_uninstall(GameArgs{b.game}, *service_))), "COMMON_INTERNAL");
  }
  EXPECT_TRUE(desktop_->opened.empty()) << "no address is built from an unchecked row";

  // The rows were written past the service, so the index learns of them only through this load.
  run(service_->load_index());
  ASSERT_TRUE(index_->lookup("good-kit"));
  EXPECT_EQ(log_.count("kits.index_load_failed"), 0U);
  ASSERT_TRUE(run(kits_open_game(GameArgs{kWebGame}, *service_)));
  // The list holds just this address, so the refused openings above added nothing to it.
  EXPECT_EQ(desktop_->opened, std::vector<std::string>{"http://127.0.0.1:17920/kits/good-kit/index.html"});
}

TEST_F(RecordsTest, TheIndexHoldsOnlyWebKitsWithAnEntryTheLastOfASlugWinning) {
  insert_row(web_row(kWebGame, "same"));
  // Has the slug of the first row under another game id. It is inserted later and its id is also
  // the larger one, so it comes last in either order; the entry play.html shows which row won.
  auto second = web_row("0190f7a2-1c2b-7d3e-8f40-0000000000c1", "same", "play.html");
  second[4] = (data_dir() / "elsewhere").string();
  insert_row(second);
  insert_row(web_row("0190f7a2-1c2b-7d3e-8f40-0000000000c2", "no-entry", std::nullopt));
  auto fivem = web_row(kFivemGame, "fivem-kit");
  // The entry stays set, so the target alone must keep this kit out of the index.
  fivem[3] = "fivem";
  insert_row(fivem);
  run(service_->load_index());
  const auto same = index_->lookup("same");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->entry, "play.html");
  EXPECT_FALSE(index_->lookup("no-entry"));
  EXPECT_FALSE(index_->lookup("fivem-kit"));
  const auto listed = run(kits_list(*service_));
  ASSERT_TRUE(listed);
  // The list shows all four rows, though the index took in only one slug.
  EXPECT_EQ(listed->size(), 4U);
  const auto no_entry = std::ranges::find_if(*listed, [](const auto& k) { return k["slug"] == "no-entry"; });
  ASSERT_NE(no_entry, listed->end());
  EXPECT_TRUE((*no_entry)["entry"].is_null());
}

// The kit is really installed here, so the ledger holds the true hashes of its files and an edit
// can be told from an untouched file.
TEST_F(RecordsTest, UninstallRemovesUnchangedFilesTheRecordAndThePage) {
  publish(kWebGame, "mygame", "web", "1.0.0",
          {{"index.html", "i"}, {"js/app.js", "a"}, {"js/edited.js", "e"}}, "index.html");
  ASSERT_TRUE(install(kWebGame));
  const std::filesystem::path root = data_dir() / "kits" / "web" / "mygame";
  // The content no longer fits the hash in the ledger, so the uninstall must keep this file.
  write_text(root / "js" / "edited.js", "the user's");

  const auto outcome = run(kits_uninstall(GameArgs{kWebGame}, *service_));
  ASSERT_TRUE(outcome) << outcome.error().code;
  EXPECT_EQ(*outcome, (json::OrderedValue{{"removed", {"index.html", "js/app.js"}}, {"kept", {"js/edited.js"}}}));
  EXPECT_FALSE(std::filesystem::exists(root / "index.html"));
  EXPECT_TRUE(std::filesystem::exists(root / "js" / "edited.js"));
  // The page is no longer served, even though a file of the kit is still in its folder.
  EXPECT_FALSE(index_->lookup("mygame"));
  EXPECT_EQ(*run(kits_list(*service_)), json::OrderedValue::array());
  // A kept file does not keep the record, so a second uninstall finds nothing to work on.
  EXPECT_EQ(code_of(run(kits_uninstall(GameArgs{kWebGame}, *service_))), "not_installed");
  EXPECT_EQ(log_.count("kits.uninstalled"), 1U);

  // A kit whose folder is gone is forgotten all the same.
  insert_row(web_row(kFivemGame, "gone"));
  // The row's root was never created. Its ledger names index.html, but a missing file counts
  // neither as removed nor as kept, and the uninstall succeeds.
  const auto gone = run(kits_uninstall(GameArgs{kFivemGame}, *service_));
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone,
            (json::OrderedValue{{"removed", json::OrderedValue::array()}, {"kept", json::OrderedValue::array()}}));
}

// The test holds the mark itself and does not race two commands, so the result does not depend on
// timing.
TEST_F(RecordsTest, OneInstallOrUninstallRunsPerGame) {
  // The outer optional lets reset() destroy the guard in the middle of the test, which frees the
  // game.
  std::optional<std::expected<KitBusyGuard, platform::CommandError>> held;
  held.emplace(service_->begin_kit_operation(kWebGame));
  ASSERT_TRUE(*held);
  // This game has no published release and no record, so a command that got past the mark would
  // end with another code than busy.
  for (const auto& outcome : {install(kWebGame), run(kits_uninstall(GameArgs{kWebGame}, *service_))}) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "busy");
    EXPECT_EQ(outcome.error().i18n_key, "games:kit.errors.busy");
  }
  EXPECT_EQ(code_of(run(kits_uninstall(GameArgs{kFivemGame}, *service_))), "not_installed") << "another game goes on";
  held.reset();
  // With the guard gone the command gets as far as looking for the record, which does not exist.
  EXPECT_EQ(code_of(run(kits_uninstall(GameArgs{kWebGame}, *service_))), "not_installed");
  EXPECT_EQ(code_of(run(kits_uninstall(GameArgs{kWebGame}, *service_))), "not_installed")
      << "a failed command leaves no mark";
  // Two busy refusals and three not_installed answers: each is a kit error turned into a command
  // error, which is logged once.
  EXPECT_EQ(log_.count("kits.failed"), 5U);
}

TEST_F(RecordsTest, OpeningAGamePageNeedsAWebKitWithAnEntryAndTheLocalApi) {
  insert_row(web_row(kWebGame, "mygame"));
  // This row keeps its entry, so only its target can refuse it. The row for kFivemGame below is a
  // web kit without an entry, so there only the entry can.
  auto gta = web_row(kGtaGame, "gta-kit");
  gta[3] = "gtav";
  insert_row(gta);
  insert_row(web_row(kFivemGame, "no-entry", std::nullopt));

  ASSERT_TRUE(run(kits_open_game(GameArgs{kWebGame}, *service_)));
  EXPECT_EQ(desktop_->opened, std::vector<std::string>{"http://127.0.0.1:17920/kits/mygame/index.html"});
  EXPECT_EQ(code_of(run(kits_open_game(GameArgs{kGtaGame}, *service_))), "not_installed");
  EXPECT_EQ(code_of(run(kits_open_game(GameArgs{kFivemGame}, *service_))), "not_installed");
  // This id has no row at all, yet it gets the same code as the two kits without a page.
  EXPECT_EQ(code_of(run(kits_open_game(GameArgs{"0190f7a2-1c2b-7d3e-8f40-0000000000ff"}, *service_))),
            "not_installed");
  desktop_->fail = true;
  EXPECT_EQ(code_of(run(kits_open_game(GameArgs{kWebGame}, *service_))), "COMMON_INTERNAL");
  EXPECT_EQ(log_.count("kits.open_game_failed"), 1U);
  port_.reset();
  // The desktop works again, so the missing port is the only reason left for the next call to
  // fail.
  desktop_->fail = false;
  EXPECT_EQ(code_of(run(kits_open_game(GameArgs{kWebGame}, *service_))), "COMMON_INTERNAL");
  // One address is from the first opening and one from the failed call, which is noted before it
  // fails. The call without a port adds none.
  EXPECT_EQ(desktop_->opened.size(), 2U) << "without a local API nothing is opened";
}

TEST_F(RecordsTest, OpeningAFolderFallsBackToItsParentWhenTheRootIsGone) {
  auto fivem = web_row(kFivemGame, "my-res");
  fivem[3] = "fivem";
  // Neither this folder nor its parent exists yet, so the first call below shows that the parent
  // is opened even when it is missing too.
  fivem[4] = place("server/my-res").string();
  insert_row(fivem);
  ASSERT_TRUE(run(kits_open_folder(GameArgs{kFivemGame}, *service_)));
  std::filesystem::create_directories(place("server/my-res"));
  ASSERT_TRUE(run(kits_open_folder(GameArgs{kFivemGame}, *service_)));
  // The same record gives two folders, because the root is looked up on each call and was created
  // between them.
  EXPECT_EQ(desktop_->opened, (std::vector<std::string>{place("server").string(), place("server/my-res").string()}));
  desktop_->fail = true;
  EXPECT_EQ(code_of(run(kits_open_folder(GameArgs{kFivemGame}, *service_))), "COMMON_INTERNAL");
  EXPECT_EQ(log_.count("kits.open_folder_failed"), 1U);
}

TEST_F(RecordsTest, PickingAFolderChecksItForItsTarget) {
  write_text(place("both") / "GTA5.exe", "x");
  // With both executables in place the expected edition is "enhanced"; GTA5.exe alone gives
  // "legacy" in the detection test.
  write_text(place("both") / "GTA5_Enhanced.exe", "x");
  write_text(place("both") / "ScriptHookV.dll", "x");
  std::filesystem::create_directories(place("plain"));

  // "web" is a known target that takes no chosen folder, the other two are no targets; all three
  // get the same code.
  for (const std::string target : {"web", "roblox", ""}) {
    EXPECT_EQ(code_of(run(kits_pick_folder(PickFolderArgs{target}, *service_))), "folder_invalid") << target;
  }
  EXPECT_TRUE(desktop_->titles.empty()) << "no dialog for a target without folders";

  // picked is still empty, and a cancelled dialog must answer null and not an error.
  EXPECT_EQ(*run(kits_pick_folder(PickFolderArgs{"fivem"}, *service_)), json::OrderedValue()) << "cancelled";
  desktop_->picked = place("plain");
  // An empty folder is good enough for FiveM and comes back without GTA details. The same folder
  // is refused for "gtav" two lines below.
  EXPECT_EQ(*run(kits_pick_folder(PickFolderArgs{"fivem"}, *service_)),
            (json::OrderedValue{{"path", place("plain").string()}, {"gta", nullptr}}));
  EXPECT_EQ(code_of(run(kits_pick_folder(PickFolderArgs{"gtav"}, *service_))), "folder_invalid");
  desktop_->picked = place("both");
  EXPECT_EQ(*run(kits_pick_folder(PickFolderArgs{"gtav"}, *service_)),
            (json::OrderedValue{{"path", place("both").string()},
                                {"gta", {{"path", place("both").string()},
                                         {"store", "manual"},
                                         {"edition", "enhanced"},
                                         {"writable", true},
                                         {"scripthookv", true},
                                         {"shvdn3", false}}}}));
  // The titles depend on the language in use, so the expected ones are translated the same way and
  // not written out.
  const std::string language = platform::current_ui_language();
  // Four dialogs were shown, two for each target; the refused GTA V folder counts, since it is
  // checked only after it is picked.
  EXPECT_EQ(desktop_->titles, (std::vector<std::string>{i18n::translate(language, "games:kit.fivem.choose"),
                                                        i18n::translate(language, "games:kit.fivem.choose"),
                                                        i18n::translate(language, "games:kit.actions.choose_folder"),
                                                        i18n::translate(language, "games:kit.actions.choose_folder")}));
}

TEST_F(RecordsTest, DetectionKeepsTheCandidatesThatHoldGta) {
  EXPECT_EQ(*run(kits_gta_detect(*service_)), json::OrderedValue::array()) << "no candidates on this platform";
  write_text(place("steam/GTAV") / "GTA5.exe", "x");
  std::filesystem::create_directories(place("epic/GTAV"));
  // One candidate holds GTA5.exe, one is an empty folder and one does not exist. The last two must
  // be left out without failing the command.
  candidates_ = {{place("steam/GTAV"), kits_core::GtaStore::Steam}, {place("epic/GTAV"), kits_core::GtaStore::Epic},
                 {place("missing"), kits_core::GtaStore::Rockstar}};
  // The service received its candidates when it was made, so the new list needs a new service.
  make_service();
  const auto found = run(kits_gta_detect(*service_));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1U);
  EXPECT_EQ((*found)[0]["store"], "steam");
  EXPECT_EQ((*found)[0]["edition"], "legacy");
}

TEST(KitErrors, EveryCodeReachesTheUiUnderItsKey) {
  using kits_core::Code;
  // The 18 codes lead to 17 texts, because InvalidPath and ManifestInvalid share manifest_invalid.
  const std::vector<std::pair<Code, std::string>> codes = {
      {Code::NoRelease, "no_release"},
      {Code::ReleaseInvalid, "release_invalid"},
      {Code::UrlNotAllowed, "url_not_allowed"},
      {Code::DownloadFailed, "download_failed"},
      {Code::TooLarge, "too_large"},
      {Code::ShaMismatch, "sha_mismatch"},
      {Code::SignatureInvalid, "signature_invalid"},
      {Code::ManifestInvalid, "manifest_invalid"},
      {Code::ManifestMismatch, "manifest_mismatch"},
      {Code::InvalidPath, "manifest_invalid"},
      {Code::ArchiveInvalid, "archive_invalid"},
      {Code::FolderRequired, "folder_required"},
      {Code::FolderInvalid, "folder_invalid"},
      {Code::FolderNotWritable, "folder_not_writable"},
      {Code::InstallFailed, "install_failed"},
      {Code::NotInstalled, "not_installed"},
      {Code::Busy, "busy"},
      {Code::RecordInvalid, "record_invalid"},
  };
  // Must exist before the loop, because the conversions log and the events are counted afterwards.
  log::ScopedCapture log;
  for (const auto& [code, text] : codes) {
    const platform::CommandError error = kit_error_to_command_error(kits_core::KitError::of(code, "detalle"));
    // The expected error is built from the code and the key alone, so the detail "detalle" must
    // not reach the UI.
    EXPECT_EQ(error, platform::CommandError::with_key(text, "games:kit.errors." + text)) << text;
  }
  const auto failed = log.sink().events_with_key("kits.failed");
  ASSERT_EQ(failed.size(), codes.size());
  // Index 3 is DownloadFailed, the fourth pair, as the events keep the order of the conversions.
  // The log gets the detail that the UI does not.
  EXPECT_EQ(failed[3].text("code"), "download_failed");
  EXPECT_EQ(failed[3].text("error"), "descarga fallida: detalle");
  // The text of a failed task does not come back to the caller either; it gets the general code,
  // and the failure is logged under its own key.
  EXPECT_EQ(kit_task_failed("joined"), platform::CommandError::from_code("COMMON_INTERNAL"));
  EXPECT_EQ(log.count("kits.task_failed"), 1U);
}

}  // namespace
}  // namespace records_test
}  // namespace qv::app::kits
