// Tests of the installation record's stored form: writing, reading back, and the strict checks on
// what comes back from storage.
#include "qv/kits_core/installed_kit.hpp"

#include <gtest/gtest.h>

#include "kit_fixture.hpp"

namespace qv::kits_core {
namespace installed_kit_test {
namespace {

// Checks how an installation record turns into a storage row and back. One valid record, built
// here with a web target, an entry, two ledger files and one conflict, feeds each test. The tests
// turn it into a row with to_row, compare or alter the row's text columns, and pass it to
// read_installed_kit. A good row must give back an equal record, and a damaged one must give an
// error that carries the column at fault.
InstalledKit sample() {
  return InstalledKit{"0190f7a2-1c2b-7d3e-8f40-123456789abc",
                      "my-kit",
                      "1.0.12",
                      KitTarget::Web,
                      "/home/u/.local/share/Quorvane/data/kits/web/my-kit",
                      "index.html",
                      {{"index.html", std::string(64, 'a'), 12}, {"js/app.js", std::string(64, 'b'), 3}},
                      {"js/user.js"},
                      "2025-03-01T18:04:05.120Z"};
}

TEST(InstalledKitRow, WritesCompactJsonAndReadsBack) {
  const InstalledKitRow row = to_row(sample());
  EXPECT_EQ(row.target, "web");
  EXPECT_EQ(row.root, "/home/u/.local/share/Quorvane/data/kits/web/my-kit");
  // The whole string is compared, so the stored ledger has no spaces, keeps the record's file
  // order and writes the keys as path, sha256, size.
  EXPECT_EQ(row.files_json, R"([{"path":"index.html","sha256":")" + std::string(64, 'a') +
                                R"(","size":12},{"path":"js/app.js","sha256":")" + std::string(64, 'b') +
                                R"(","size":3}])");
  EXPECT_EQ(row.conflicts_json, R"(["js/user.js"])");
  EXPECT_EQ(read_installed_kit(row), sample());

  // Covers the empty values: a record without an entry must come back without one, and an empty
  // conflict list is stored as "[]", not as an empty text.
  InstalledKit no_entry = sample();
  no_entry.entry.reset();
  no_entry.target = KitTarget::Gtav;
  no_entry.conflicts.clear();
  EXPECT_EQ(to_row(no_entry).conflicts_json, "[]");
  EXPECT_EQ(read_installed_kit(to_row(no_entry)), no_entry);
}

TEST(InstalledKitRow, LedgerElementsAsArraysOrObjectsWithMoreKeys) {
  InstalledKitRow row = to_row(sample());
  // The first element is positional, in the order path, digest, size. The second is an object with
  // its keys in another order and an extra "note" key, which is ignored. Both must read as the
  // same two files that to_row would write.
  row.files_json = R"([["index.html",")" + std::string(64, 'a') + R"(",12],{"size":3,"note":"x","path":"js/app.js","sha256":")" +
                   std::string(64, 'b') + R"("}])";
  EXPECT_EQ(read_installed_kit(row), sample());
}

TEST(InstalledKitRow, WhatDoesNotReadBackNamesItsColumn) {
  struct Case {
    std::string what;
    std::function<void(InstalledKitRow&)> change;
    // Counts from zero in the order of the fields in sample(): slug is 1, target 3, entry 5, the
    // file ledger 6 and the conflicts 7.
    int column;
  };
  const Case cases[] = {
      {"slug that is no slug", [](InstalledKitRow& r) { r.slug = "../my-kit"; }, 1},
      {"slug with a query", [](InstalledKitRow& r) { r.slug = "my-kit?x=1"; }, 1},
      {"entry leaving the root", [](InstalledKitRow& r) { r.entry = "../index.html"; }, 5},
      {"entry with a fragment", [](InstalledKitRow& r) { r.entry = "index.html#@evil.example"; }, 5},
      {"absolute entry", [](InstalledKitRow& r) { r.entry = "/index.html"; }, 5},
      {"unknown target", [](InstalledKitRow& r) { r.target = "roblox"; }, 3},
      {"target in another case", [](InstalledKitRow& r) { r.target = "WEB"; }, 3},
      {"ledger not JSON", [](InstalledKitRow& r) { r.files_json = "[{"; }, 6},
      {"ledger key missing", [](InstalledKitRow& r) { r.files_json = R"([{"path":"a","size":1}])"; }, 6},
      {"ledger key twice",
       [](InstalledKitRow& r) { r.files_json = R"([{"path":"a","path":"b","sha256":"x","size":1}])"; }, 6},
      {"ledger path leaving the root",
       [](InstalledKitRow& r) { r.files_json = R"([{"path":"../../.ssh/id_ed25519","sha256":"x","size":1}])"; }, 6},
      {"absolute ledger path", [](InstalledKitRow& r) { r.files_json = R"([{"path":"/etc/passwd","sha256":"x","size":1}])"; }, 6},
      {"ledger paths equal but for case",
       [](InstalledKitRow& r) {
         // The two paths differ as text, yet the ledger is refused, so paths are compared without
         // regard to case.
         r.files_json = R"([{"path":"A.lua","sha256":"x","size":1},{"path":"a.lua","sha256":"x","size":1}])";
       },
       6},
      {"conflicts not a list of texts", [](InstalledKitRow& r) { r.conflicts_json = "[1]"; }, 7},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh valid row, so its one change is the sole reason for the error.
    InstalledKitRow row = to_row(sample());
    c.change(row);
    const auto read = read_installed_kit(row);
    // Stops the test if a row is accepted, because the lines below read error(), which exists only
    // on failure.
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error().code, Code::RecordInvalid) << c.what;
    EXPECT_EQ(read.error().column, c.column) << c.what << ": " << read.error().message();
  }
}

}  // namespace
}  // namespace installed_kit_test
}  // namespace qv::kits_core
