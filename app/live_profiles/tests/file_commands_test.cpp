// Tests of profile files: the format's limits and damage, and export and import through the
// profiles service on a real store.
#include "live_profiles/commands/file_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "files_fixture.hpp"

namespace qv::app::live_profiles {
namespace file_commands_test {
namespace {

using namespace testing;
using ProfileFiles = ProfileFilesFixture;

std::string reason_of(const std::expected<json::Value, FileReason>& opened) {
  return opened ? "ok" : opened.error().reason;
}

TEST(ProfileFile, OpensWhatItSealedAndRefusesDamage) {
  const json::Value document = json_of(R"({"name": "Noche", "rules": []})");
  const auto first = seal_profile(document, kTestKey);
  const auto second = seal_profile(document, kTestKey);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE(*first, *second) << "a fresh nonce each time";
  EXPECT_EQ(std::string(first->begin(), first->begin() + 8), std::string("QVNPRF\0\1", 8));
  EXPECT_EQ(*open_profile(*first, kTestKey), document);
  EXPECT_EQ(*open_profile(*second, kTestKey), document);

  ProfileFileKey other = kTestKey;
  other[0] ^= 1;
  EXPECT_EQ(reason_of(open_profile(*first, other)), "format") << "another key";
  for (std::size_t at = 0; at < first->size(); ++at) {
    std::vector<std::uint8_t> flipped = *first;
    flipped[at] ^= 0x10;
    EXPECT_EQ(reason_of(open_profile(flipped, kTestKey)), "format") << "byte " << at;
  }
  std::vector<std::uint8_t> version_two = *first;
  version_two[7] = 0x02;
  EXPECT_EQ(reason_of(open_profile(version_two, kTestKey)), "format");
  const std::vector<std::uint8_t> short_file(first->begin(), first->begin() + 35);
  EXPECT_EQ(reason_of(open_profile(short_file, kTestKey)), "format");
  EXPECT_EQ(reason_of(open_profile({}, kTestKey)), "format");
  for (const char* text : {"[1, 2]", "7", "\"texto\""}) {
    const auto sealed = seal_profile(json_of(text), kTestKey);
    EXPECT_EQ(reason_of(open_profile(*sealed, kTestKey)), "format") << text;
  }
}

TEST(ProfileFile, InflatesToTheLimitAndNoFurther) {
  // {"a":"xxx..."} is 8 bytes plus the x's.
  for (const auto& [size, outcome] : {std::pair<std::size_t, const char*>{kProfileFileMaxBytes, "ok"},
                                      {kProfileFileMaxBytes + 1, "size"}}) {
    const json::Value big = {{"a", std::string(size - 8, 'x')}};
    ASSERT_EQ(big.dump().size(), size);
    const auto sealed = seal_profile(big, kTestKey);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(reason_of(open_profile(*sealed, kTestKey)), outcome) << size;
  }
}

TEST(ProfileFile, ReadsRegularFilesUpToTheLimit) {
  ::qv::testing::TempFolder folder("qv-profile-file-");
  const auto file_of = [&](std::size_t size) {
    const fs::path path = folder.path() / std::string("f").append(std::to_string(size));
    std::ofstream(path, std::ios::binary) << std::string(size, 'q');
    return path;
  };
  EXPECT_EQ(read_profile_file(file_of(kProfileFileMaxBytes))->size(), kProfileFileMaxBytes);
  EXPECT_EQ(read_profile_file(file_of(kProfileFileMaxBytes + 1)).error().reason, "size");
  EXPECT_EQ(read_profile_file(folder.path() / "missing").error().reason, "read");
  EXPECT_EQ(read_profile_file(folder.path()).error().reason, "read") << "a folder";
  EXPECT_EQ(read_profile_file("/dev/zero").error().reason, "read") << "no regular file: never read without end";

  const fs::path target = file_of(10);
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  ASSERT_TRUE(write_profile_file(target, bytes).has_value());
  EXPECT_EQ(*read_profile_file(target), bytes);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  EXPECT_FALSE(write_profile_file(folder.path() / "no" / "such" / "x.quorvane", bytes).has_value());
}

TEST(ProfileFile, DefaultExportNames) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"Stream noche: ¡Hola!", "Stream noche_ _Hola_.quorvane"},
      {"Canción ٣ 三", "Canción ٣ 三.quorvane"},
      {"?!*", "___.quorvane"},
      {"", ".quorvane"},
      {"  -a b-  ", "-a b-.quorvane"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_export_name(c.name), c.file) << c.name;
}

TEST_F(ProfileFiles, ExportThenImportGivesASecondProfileWithTheFreeGamesOnly) {
  stored("p", 10, 3, R"(["g1", "g2", "g3"])");
  stored("other", 11, 1, R"(["g9"])");
  const auto first = exported("p", file("a.quorvane").string());
  ASSERT_TRUE(first.has_value()) << first.error().code;
  EXPECT_EQ(*first, file("a.quorvane").string());
  const auto opened = open_profile(*read_profile_file(file("a.quorvane")), kTestKey);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ((*opened)["profile_version"], 0);

  const auto copy = imported(file("a.quorvane").string());
  ASSERT_TRUE(copy.has_value()) << copy.error().code;
  EXPECT_NE((*copy)["profile"]["profile_id"], "p");
  EXPECT_EQ((*copy)["profile"]["name"], "p");
  EXPECT_EQ((*copy)["profile"]["games"], json::OrderedValue::array()) << "all three taken by the original";

  put("p", 12, false, false, 3, R"(["g1"])");
  put("x", 13, false, false, 0, R"(["g2"])", "x");
  const auto again = imported(file("a.quorvane").string());
  ASSERT_TRUE(again.has_value()) << again.error().code;
  EXPECT_EQ((*again)["profile"]["games"], json::OrderedValue::parse(R"(["g3"])"));
  EXPECT_EQ(run(profiles_->list())->size(), 5U) << "every import is a new profile";
}

TEST_F(ProfileFiles, DialogsFailuresAndTheLimit) {
  stored("p", 10, 1);
  answer_.reset();
  EXPECT_TRUE(exported("p", std::nullopt)->is_null()) << "cancelled";
  EXPECT_TRUE(imported(std::nullopt)->is_null());
  EXPECT_EQ(asked_, (std::vector<std::string>{"save p.quorvane", "open "}));
  answer_ = file("chosen.quorvane");
  EXPECT_EQ(*exported("p", std::nullopt), file("chosen.quorvane").string());

  EXPECT_EQ(exported("nope", file("n.quorvane").string()).error().code, "LIVE_PROFILE_NOT_FOUND");
  const auto unwritable = exported("p", (folder_.path() / "no" / "x.quorvane").string());
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error().fields[0].rule, "write");
  std::ofstream(file("junk.quorvane")) << "not a profile";
  const auto junk = imported(file("junk.quorvane").string());
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().code, "COMMON_VALIDATION_FAILED");
  EXPECT_EQ(junk.error().fields[0].field, "path");
  EXPECT_EQ(junk.error().fields[0].rule, "format");

  for (int i = 0; i < 49; ++i) stored(std::string("q").append(std::to_string(i)), 20 + i, 1);
  const auto full = imported(file("chosen.quorvane").string());
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().code, "LIVE_PROFILE_LIMIT");
  EXPECT_EQ(run(profiles_->list())->size(), 50U) << "nothing stored";
}

}  // namespace
}  // namespace file_commands_test
}  // namespace qv::app::live_profiles
