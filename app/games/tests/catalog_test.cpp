// tests/catalog_test.cpp - `games_list` against the fake cloud: the query, the flags' filter and
// every kind of answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "games/commands/catalog.hpp"
#include "games_fixture.hpp"

namespace qv::app::games {
namespace catalog_test {
namespace {

using auth::testing::error_body;
using testing::flags_json;
using testing::game_json;

// Drives `games_list` from arguments to view, with scripted replies for the page and the flags.
// Each test sets the two routes, calls `list`, and checks the view or the error, and often the
// requests the fake cloud recorded. Setting a route again replaces its earlier answer, which lets
// the table tests change one route per case while the other stays as it is. Recorded requests and
// log events pile up within a test, so counts must allow for earlier calls.
class CatalogTest : public testing::GamesFixture {
 protected:
  std::expected<GamesPageView, platform::CommandError> list(GamesListArgs args = {}) {
    return run(games_list(std::move(args), service()));
  }

  // The ids of the games in a view, in order.
  static std::vector<std::string> ids(const GamesPageView& view) {
    std::vector<std::string> out;
    for (const auto& game : view.items) out.push_back(game.game_id);
    return out;
  }
};

// One game of each known platform, one of "pc", which no flag enables, and a second "roblox" game
// at the end, so that a filter that regroups the games by platform would show.
const std::string kMixedPage = R"({"items":[)" + game_json("r1", "roblox") + "," + game_json("g1", "gta") + "," +
                               game_json("w1", "web") + "," + game_json("p1", "pc") + "," +
                               game_json("r2", "roblox") + R"(],"next_cursor":"n2"})";

// The same page is read under two sets of flags. With web on and gta off, "g1" and "p1" drop out;
// with both on, only "p1" does.
TEST_F(CatalogTest, KeepsTheGamesOfEnabledPlatformsInTheServersOrder) {
  cloud.on("GET", "/v1/games").reply(200, kMixedPage);
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(R"("games_web":true,"games_gta":false,"rules_editor":true)"));
  auto view = list();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(ids(*view), (std::vector<std::string>{"r1", "w1", "r2"}));
  EXPECT_EQ(view->next_cursor, "n2");
  EXPECT_TRUE(view->rules_editor_enabled);
  EXPECT_EQ(view->enabled_platforms, (std::vector<std::string>{"roblox", "web"}));
  auto seen = targets();
  // The two requests run side by side, so their order of arrival is not fixed; sorting makes the
  // comparison independent of it.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"/v1/flags/me", "/v1/games"}));

  // Only the flags route changes; the page route keeps giving the mixed page.
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(R"("games_web":true,"games_gta":true)"));
  auto all = list();
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(ids(*all), (std::vector<std::string>{"r1", "g1", "w1", "r2"}));
  // `rules_editor` is absent from the second set of flags, and an absent flag reads as off.
  EXPECT_FALSE(all->rules_editor_enabled);
  EXPECT_EQ(all->enabled_platforms, (std::vector<std::string>{"roblox", "gta", "web"}));
}

// Compares the complete JSON text, so key order counts too. The unknown key "extra" is dropped,
// the names in `name_i18n` come out sorted by language, and what the cloud left out is written as
// null, 0 or an empty list.
TEST_F(CatalogTest, WritesEachGameWholeWithItsDefaults) {
  cloud.on("GET", "/v1/games")
      .reply(200, R"({"items":[{"game_id":"r1","slug":"s","name":"N","platform":"roblox","visibility":"public",)"
                  R"("config_version":-2,"has_custom_config":true,"created_at":"c","updated_at":"u",)"
                  R"("actions":[{"action_key":"jump","name_i18n":{"es":"Saltar","de":"Springen","en":"Jump"}}],)"
                  R"("images":{"icon":{"image_id":"i","url":"https://cdn.example/i.png"}},"extra":1}]})");
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(""));
  auto view = list();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(text_of(*view),
            R"({"items":[{"game_id":"r1","slug":"s","name":"N","platform":"roblox","visibility":"public",)"
            R"("actions":[{"action_key":"jump","name_i18n":{"de":"Springen","en":"Jump","es":"Saltar"},"icon":null}],)"
            R"("config_version":-2,"has_custom_config":true,"created_at":"c","updated_at":"u",)"
            R"("images":{"cover":null,"icon":{"image_id":"i","url":"https://cdn.example/i.png","width":0,"height":0},)"
            R"("screenshots":[]},"release":null,"play_url":null}],"next_cursor":null,)"
            R"("rules_editor_enabled":false,"enabled_platforms":["roblox"]})");
}

TEST_F(CatalogTest, BuildsTheQueryFromTheGivenArguments) {
  struct Case {
    GamesListArgs args;
    std::string target;
  };
  // Empty strings count as not given, so {"", ""} asks for the plain first page. In the cursor
  // "+", "/" and "=" are percent-encoded and the space becomes "+", which is why a literal "+" has
  // to be sent as %2B.
  const std::vector<Case> cases = {
      {{}, "/v1/games"},
      {{"", ""}, "/v1/games"},
      {{"gta", std::nullopt}, "/v1/games?platform=gta"},
      {{std::nullopt, "a+b/c=d e"}, "/v1/games?cursor=a%2Bb%2Fc%3Dd+e"},
      {{"roblox", "n2"}, "/v1/games?platform=roblox&cursor=n2"},
  };
  cloud.on("GET", "/v1/games").reply(200, R"({"items":[]})");
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(""));
  for (const Case& c : cases) {
    // Requests of earlier cases stay recorded; counting starts here so that two cases with the
    // same target, such as the first two, do not add up.
    const std::size_t before = cloud.requests().size();
    ASSERT_TRUE(list(c.args).has_value()) << c.target;
    const auto seen = targets();
    EXPECT_EQ(std::count(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(), c.target), 1) << c.target;
  }
}

// The match is exact: a capital letter or a trailing space is enough to refuse. "pc" is refused as
// an argument although a page from the cloud may contain such games.
TEST_F(CatalogTest, RefusesAnUnknownPlatformBeforeAnyRequest) {
  for (const char* platform : {"Roblox", "web ", "pc", "WEB"}) {
    auto refused = list({platform, std::nullopt});
    ASSERT_FALSE(refused.has_value()) << platform;
    EXPECT_EQ(refused.error().code, "COMMON_VALIDATION_FAILED");
    EXPECT_EQ(refused.error().i18n_key, "errors:COMMON_VALIDATION_FAILED");
    EXPECT_TRUE(refused.error().fields.empty());
  }
  // Neither the page nor the flags were asked for, so the check comes before both.
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(CatalogTest, FailedFlagsLeaveOnlyRoblox) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
  };
  // Three ways to have no usable flags: an error status, a success without a body, and a body
  // whose flag is the string "yes" where a boolean is expected.
  const std::vector<Case> cases = {
      {"error answer", 503, error_body("COMMON_UPSTREAM_UNAVAILABLE")},
      {"empty body", 204, ""},
      {"unreadable", 200, R"({"flags":{"games_web":"yes"}})"},
  };
  cloud.on("GET", "/v1/games").reply(200, kMixedPage);
  for (const Case& c : cases) {
    cloud.on("GET", "/v1/flags/me").reply(c.status, c.body);
    auto view = list();
    // The command still succeeds; the failure shows only in the shorter platform list and the
    // rules editor being off.
    ASSERT_TRUE(view.has_value()) << c.name;
    EXPECT_EQ(ids(*view), (std::vector<std::string>{"r1", "r2"})) << c.name;
    EXPECT_FALSE(view->rules_editor_enabled) << c.name;
    EXPECT_EQ(view->enabled_platforms, std::vector<std::string>{"roblox"}) << c.name;
    EXPECT_EQ(view->next_cursor, "n2") << c.name;
  }
}

TEST_F(CatalogTest, ARequestedPlatformThatIsNotEnabledGivesAnEmptyLastPage) {
  cloud.on("GET", "/v1/games")
      .reply(200, R"({"items":[)" + game_json("g1", "gta") + R"(],"next_cursor":"n2"})");
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(R"("games_web":true)"));
  auto view = list({"gta", std::nullopt});
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->items.empty());
  // The cloud did send "n2"; passing it on would let the UI page through a platform that is not
  // enabled.
  EXPECT_EQ(view->next_cursor, std::nullopt);
  EXPECT_EQ(view->enabled_platforms, (std::vector<std::string>{"roblox", "web"}));
  // Both requests are still sent, because which platforms are enabled is known only once the flags
  // have arrived.
  EXPECT_EQ(targets().size(), 2U);
}

// No platform is requested here, so the early return for a disabled one is not taken and the
// cursor survives the filter.
TEST_F(CatalogTest, APageWhoseGamesAreAllDroppedStillPassesItsCursor) {
  cloud.on("GET", "/v1/games")
      .reply(200, R"({"items":[)" + game_json("p1", "pc") + "," + game_json("g1", "gta") + R"(],"next_cursor":"n3"})");
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(""));
  auto view = list();
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->items.empty());
  EXPECT_EQ(view->next_cursor, "n3");
}

TEST_F(CatalogTest, AFailedPageFailsTheCommandWhateverTheFlags) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    const char* code;
  };
  // An error from the cloud keeps its own code. A page that cannot be read, or has no body,
  // becomes COMMON_INTERNAL; one bad game is enough to fail the whole page, even next to a good
  // one.
  const std::vector<Case> cases = {
      {"cloud error", 403, error_body("GAME_NOT_VISIBLE"), "GAME_NOT_VISIBLE"},
      {"one game lacks its slug", 200,
       R"({"items":[)" + game_json("r1", "roblox") + R"(,{"game_id":"r2","name":"N","platform":"roblox"}]})",
       "COMMON_INTERNAL"},
      {"null image width", 200,
       R"({"items":[{"game_id":"r1","slug":"s","name":"N","platform":"roblox","visibility":"v","config_version":1,)"
       R"("has_custom_config":false,"created_at":"c","updated_at":"u",)"
       R"("images":{"cover":{"image_id":"i","url":"u","width":null}}}]})",
       "COMMON_INTERNAL"},
      {"no body", 204, "", "COMMON_INTERNAL"},
  };
  // Web is enabled and the flags are good in each case, so the error can come only from the page.
  cloud.on("GET", "/v1/flags/me").reply(200, flags_json(R"("games_web":true)"));
  for (const Case& c : cases) {
    cloud.on("GET", "/v1/games").reply(c.status, c.body);
    auto failed = list({"web", std::nullopt});
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error().code, c.code) << c.name;
  }
  // The first event under this key already belongs to the last case, so the unreadable pages
  // before it logged none. Its text names the path with its query.
  EXPECT_EQ(capture.sink().events_with_key("auth.local_error").at(0).text("error"),
            "/v1/games?platform=web sin cuerpo");
}

TEST_F(CatalogTest, BothRequestsToldExpiredShareOneRenewalAndAreSentAgain) {
  auth::testing::SessionBody renewed;
  renewed.access_token = "renewed-token";
  cloud.on("POST", "/v1/auth/refresh").reply(200, renewed.json());
  clock.advance(60'000);  // the session's own renewal is older than the 5 s a renewal is shared for
  // Replies are used in order: the first request gets the 401, the repeated one the page.
  cloud.on("GET", "/v1/games").reply(401, error_body("AUTH_TOKEN_EXPIRED")).reply(200, kMixedPage);
  cloud.on("GET", "/v1/flags/me")
      .reply(401, error_body("AUTH_TOKEN_EXPIRED"))
      .reply(200, flags_json(R"("games_gta":true)"));
  auto view = list();
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(ids(*view), (std::vector<std::string>{"r1", "g1", "r2"}));
  // Two expired answers, yet a single refresh; a count of 2 would mean that each request renewed
  // the session by itself.
  EXPECT_EQ(requests_to("/v1/auth/refresh"), 1U);
  for (const char* path : {"/v1/games", "/v1/flags/me"}) EXPECT_EQ(requests_to(path), 2U) << path;
  // Counts the sends that carry the new token: one repeat for the page and one for the flags.
  std::size_t renewed_sends = 0;
  for (const auto& request : cloud.requests()) {
    if (request.header("Authorization") == "Bearer renewed-token") ++renewed_sends;
  }
  EXPECT_EQ(renewed_sends, 2U);
}

// Each handler stamps the time it sees its request, and each reply is held for 400 ms. Sent one
// after the other, the second request could not be seen until the first reply was out, at least
// 400 ms later.
TEST_F(CatalogTest, SendsThePageAndTheFlagsRequestsAtTheSameTime) {
  using Clock = std::chrono::steady_clock;
  std::atomic<Clock::rep> page_seen{0};
  std::atomic<Clock::rep> flags_seen{0};
  cloud.on("GET", "/v1/games")
      .reply_with([&](const ::qv::testing::RecordedRequest&) {
        page_seen = Clock::now().time_since_epoch().count();
        return ::qv::testing::ComputedReply{200, R"({"items":[]})", {}};
      })
      .delay_ms(400);
  cloud.on("GET", "/v1/flags/me")
      .reply_with([&](const ::qv::testing::RecordedRequest&) {
        flags_seen = Clock::now().time_since_epoch().count();
        return ::qv::testing::ComputedReply{200, R"({"flags":{}})", {}};
      })
      .delay_ms(400);
  ASSERT_TRUE(list().has_value());
  // Either request may arrive first, so only the size of the gap matters.
  const auto apart = std::chrono::abs(Clock::duration(page_seen.load() - flags_seen.load()));
  EXPECT_LT(apart, std::chrono::milliseconds(400));
}

}  // namespace
}  // namespace catalog_test
}  // namespace qv::app::games
