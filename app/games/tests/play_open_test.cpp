// tests/play_open_test.cpp - the play address check as one table, and `games_open_play` against the
// fake cloud with a recording opener.
#include <gtest/gtest.h>

#include "games/commands/catalog.hpp"
#include "games/services/play_open.hpp"
#include "games_fixture.hpp"
#include "shell/fake/fake_shell_ports.hpp"

namespace qv::app::games {
namespace play_open_test {
namespace {

using auth::testing::error_body;

// Checks the address rule by itself, then the whole `games_open_play` command. The table calls
// `is_allowed_play_url` directly, with no cloud involved. The fixture tests script the game's
// detail through `answer_play_url`, run the command through `open`, and look at three things: the
// answer or error, the warnings logged, and the addresses the fake opener received.
constexpr const char* kHost = "www.roblox.com";
const std::string kPage = "https://www.roblox.com/games/";

TEST(IsAllowedPlayUrl, AcceptsOnlyTheAppSchemeAndTheGamePage) {
  struct Case {
    std::string url;
    bool allowed;
  };
  // Most limits appear as a pair, the last length that passes and the first that fails: 280 and
  // 281, 20 and 21, 120 and 121, 150 and 151. The long 304-byte entry keeps each part within its
  // own limit (29 for the prefix, 3 digits, "/", 120, "?", 150) and fails only on the total of
  // 300.
  const std::vector<Case> cases = {
      {"roblox://placeId=1&launchData=a%20b", true},
      {"roblox://" + std::string(280, 'a'), true},
      {"roblox://" + std::string(281, 'a'), false},
      {"roblox://", false},
      {"roblox://a b", false},
      {"roblox://a#b", false},
      {"roblox://caf\xc3\xa9", false},
      {kPage + "123", true},
      {kPage + std::string(20, '9'), true},
      {kPage + std::string(21, '9'), false},
      {kPage + "12a", false},
      {kPage, false},
      {kPage + "/slug", false},
      {kPage + "123/", true},
      {kPage + "123/My-Game_v2.0~%20", true},
      {kPage + "123/slug/", true},
      {kPage + "123//", true},
      {kPage + "123/slug//", false},
      {kPage + "123/" + std::string(120, 's'), true},
      {kPage + "123/" + std::string(121, 's'), false},
      {kPage + "123/a/b", false},
      {kPage + "123/a b", false},
      {kPage + "123/?privateServerLinkCode=7&x=a+b", true},
      {kPage + "123/slug?" + std::string(150, 'q'), true},
      {kPage + "123/slug?" + std::string(151, 'q'), false},
      {kPage + "123?", true},
      {kPage + "123?a/b", false},
      {kPage + "123?a?b", false},
      {kPage + "123#top", false},
      {kPage + "123?a#b", false},
      {"http://www.roblox.com/games/123", false},
      {"HTTPS://www.roblox.com/games/123", false},
      {"https://WWW.ROBLOX.COM/games/123", false},
      {"https://www.roblox.com.evil.example/games/123", false},
      {"https://www.roblox.com/game/123", false},
      {"https://evil.example/games/123", false},
      {kPage + "123/" + std::string(120, 's') + "?" + std::string(150, 'q'), false},  // 304 bytes
      {"", false},
      {"roblox:/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_allowed_play_url(c.url, kHost), c.allowed) << c.url;
}

class OpenPlayTest : public testing::GamesFixture {
 protected:
  std::expected<json::Value, platform::CommandError> open(const std::string& game_id) {
    return run(games_open_play({game_id}, service(), kHost, opener));
  }

  // Takes raw JSON, not plain text, so a caller can send null as well as a string, which must
  // bring its own quotes. The "*" answers for whatever id the test uses.
  void answer_play_url(const std::string& play_url_json) {
    cloud.on("GET", "/v1/games/*").reply(200, R"({"game_id":"x","name":"N","play_url":)" + play_url_json + "}");
  }

  // Keeps the addresses it was given in `opened`; a test sets `failure` to make opening fail with
  // that text.
  shell::FakeUrlOpener opener;
};

constexpr const char* kGameId = "3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c";

// Four spellings of one UUID are accepted, and each goes into the path as it was written, not
// normalised: upper case stays, "{" becomes %7B, "}" %7D and ":" %3A.
TEST_F(OpenPlayTest, OpensAnAllowedAddressForEveryIdForm) {
  const std::string url = kPage + "920587237/Adopt-Me";
  answer_play_url("\"" + url + "\"");
  struct Case {
    std::string id;
    std::string target;
  };
  const std::vector<Case> cases = {
      {kGameId, std::string("/v1/games/") + kGameId},
      {"3F2B8C1E9A4D4B7E8C2A1D5E6F7A8B9C", "/v1/games/3F2B8C1E9A4D4B7E8C2A1D5E6F7A8B9C"},
      {"{3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c}", "/v1/games/%7B3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c%7D"},
      {"urn:uuid:3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c", "/v1/games/urn%3Auuid%3A3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c"},
  };
  for (const Case& c : cases) {
    auto opened = open(c.id);
    ASSERT_TRUE(opened.has_value()) << c.id;
    EXPECT_TRUE(opened->is_null());
    EXPECT_EQ(cloud.requests().back().target, c.target);
  }
  // One opening per case, each with the address exactly as the cloud sent it.
  EXPECT_EQ(opener.opened, std::vector<std::string>(cases.size(), url));
}

TEST_F(OpenPlayTest, RefusesAnIdThatIsNotAUuidBeforeAnyRequest) {
  // One digit short, a "g" that is not hexadecimal, an empty id, and a path.
  for (const char* id : {"3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9", "3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9g", "", "../admin"}) {
    auto refused = open(id);
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error().code, "COMMON_VALIDATION_FAILED");
    EXPECT_EQ(refused.error().i18n_key, "errors:COMMON_VALIDATION_FAILED");
  }
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(OpenPlayTest, AMissingAndARefusedAddressLookAlikeAndOnlyTheRefusalIsLogged) {
  struct Case {
    std::string play_url_json;
    bool warned;
  };
  // null means there is no address, so nothing is refused and nothing logged. An empty string is
  // an address: it reaches the check, fails the minimum length with 0 bytes, and is logged as
  // rejected.
  const std::vector<Case> cases = {
      {"null", false},
      {"\"\"", true},
      {"\"http://www.roblox.com/games/1\"", true},
      {"\"javascript:alert(1)\"", true},
  };
  for (const Case& c : cases) {
    answer_play_url(c.play_url_json);
    // Warnings add up over the cases, so each case is measured against the count just before it.
    const std::size_t warnings = capture.sink().events_with_key("games.play_url.rejected").size();
    auto missing = open(kGameId);
    ASSERT_FALSE(missing.has_value()) << c.play_url_json;
    EXPECT_EQ(missing.error().code, "GAME_PLAY_URL_MISSING");
    EXPECT_EQ(missing.error().i18n_key, "games:list.card.play_missing");
    EXPECT_EQ(capture.sink().events_with_key("games.play_url.rejected").size(), warnings + (c.warned ? 1 : 0))
        << c.play_url_json;
  }
  // A detail without the key ends like one with null.
  cloud.on("GET", "/v1/games/*").reply(200, R"({"name":"N"})");
  EXPECT_EQ(open(kGameId).error().code, "GAME_PLAY_URL_MISSING");

  const auto rejected = capture.sink().events_with_key("games.play_url.rejected");
  // Three of the four cases warn; neither null nor the absent key adds an event.
  ASSERT_EQ(rejected.size(), 3U);
  EXPECT_EQ(rejected.back().text("game_id"), kGameId);
  EXPECT_EQ(rejected.back().fields.size(), 1U);  // the address itself is not logged
  EXPECT_TRUE(opener.opened.empty());
}

// The address is allowed here, so the error comes from the opener. Its text goes to the log only;
// the caller gets the general code.
TEST_F(OpenPlayTest, AFailingOpenerIsAnInternalError) {
  answer_play_url("\"roblox://placeId=1\"");
  opener.failure = "Launcher xdg-open failed with 3";
  auto failed = open(kGameId);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "COMMON_INTERNAL");
  const auto warnings = capture.sink().events_with_key("games.open_play.failed");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].text("game_id"), kGameId);
  EXPECT_EQ(warnings[0].text("error"), "Launcher xdg-open failed with 3");
}

TEST_F(OpenPlayTest, CloudFailuresComeBackAsTheirCommandErrors) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    const char* code;
  };
  // The cloud's own code passes through, while an address of the wrong type and a missing body
  // both become COMMON_INTERNAL, not the missing-address error.
  const std::vector<Case> cases = {
      {"unknown game", 404, error_body("GAME_NOT_FOUND"), "GAME_NOT_FOUND"},
      {"address as number", 200, R"({"play_url":5})", "COMMON_INTERNAL"},
      {"no body", 204, "", "COMMON_INTERNAL"},
  };
  for (const Case& c : cases) {
    cloud.on("GET", "/v1/games/*").reply(c.status, c.body);
    auto failed = open(kGameId);
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error().code, c.code) << c.name;
  }
  // The first event is already the missing body's, so the wrongly typed address before it logged
  // nothing under this key.
  EXPECT_EQ(capture.sink().events_with_key("auth.local_error").at(0).text("error"),
            std::string("/v1/games/") + kGameId + " sin cuerpo");
  // None of the failures got as far as the opener.
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace play_open_test
}  // namespace qv::app::games
