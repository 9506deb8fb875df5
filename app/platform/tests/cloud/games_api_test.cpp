// Tests of the game catalogue, play-detail and game sessions bindings: queries built with the
// form encoder, ids kept inside their path segment, and how pages and their items read.
#include "platform/cloud/games_api.hpp"

#include <gtest/gtest.h>

#include "binding_table.hpp"

namespace qv::app::platform::cloud::testing {
namespace games_api_test {
namespace {

// The result is unwrapped without a check, so ids used in these tests must be ones
// PathSegment::from accepts; "", "." and ".." are refused.
PathSegment segment(std::string_view id) { return PathSegment::from(id).value(); }

// A catalogue game whose extra members come from `rest` (",\"key\":value..." or empty).
std::string game_json(const std::string& rest = "") {
  // The rest is pasted just before the closing brace, so it has to bring its own leading comma:
  // with ,"release":null the text ends in "has_custom_config":true,"release":null}.
  return R"({"game_id":"g1","slug":"gta-chaos","name":"GTA Chaos","platform":"gta","visibility":"public",)"
         R"("created_at":"2024-01-01T00:00:00Z","updated_at":"2024-02-01T00:00:00Z","config_version":-3,)"
         R"("has_custom_config":true)" +
         rest + "}";
}

// Record that game_json() reads as when nothing is added; the two must be kept in step. Members
// not set here stay at their defaults, which is what the case for a game without images, actions
// or release compares against.
GameSummaryDto game() {
  GameSummaryDto out;
  out.game_id = "g1";
  out.slug = "gta-chaos";
  out.name = "GTA Chaos";
  out.platform = "gta";
  out.visibility = "public";
  out.created_at = "2024-01-01T00:00:00Z";
  out.updated_at = "2024-02-01T00:00:00Z";
  out.config_version = -3;
  out.has_custom_config = true;
  return out;
}

std::string page(const std::string& items, const std::string& rest = "") {
  // The items are already joined with commas by the caller, and the rest needs a leading comma as
  // in game_json(). page("") gives {"items":[]}, a valid empty page.
  return R"({"items":[)" + items + "]" + rest + "}";
}

// Shared table for the reading of a page. Each unreadable case adds one bad member to an otherwise
// valid game, or breaks the page itself, so a failure points at that member.
std::vector<Answer<GamesApiPage>> catalogue_answers() {
  GameSummaryDto full = game();
  full.images.cover = GameImageDto{"i1", "https://cdn.example/c.png", 1280, 720};
  // The screenshot's JSON has no width or height, and both read as 0; the cover above has real
  // ones, so both forms are covered.
  full.images.screenshots = {GameImageDto{"i2", "https://cdn.example/s.png", 0, 0}};
  // The second action is sent with its key alone: the names become an empty map and the icon stays
  // absent.
  full.actions = {GameActionDto{"spawn", {{"es", "Aparecer"}, {"en", "Spawn"}}, "car"},
                  GameActionDto{"heal", {}, std::nullopt}};
  // Filled by position in the member order of KitRelease. The 64-character digest is built the
  // same way here and in the JSON below, and the nullopt matches the null notes.
  full.release = KitRelease{"r1",
                            "1.2.0",
                            "gtav",
                            "https://kits.example/kits/g1.zip",
                            1024,
                            std::string(64, 'a'),
                            "sig",
                            std::nullopt,
                            "2024-03-01T00:00:00Z"};
  full.play_url = "https://play.example/g1";
  // Besides filling every part set above, this text carries a null icon, which reads as no icon,
  // and a stats object that the record does not know and must skip.
  const std::string full_json = game_json(
      R"(,"images":{"cover":{"image_id":"i1","url":"https://cdn.example/c.png","width":1280,"height":720},)"
      R"("icon":null,"screenshots":[{"image_id":"i2","url":"https://cdn.example/s.png"}]},)"
      R"("actions":[{"action_key":"spawn","name_i18n":{"es":"Aparecer","en":"Spawn"},"icon":"car"},)"
      R"({"action_key":"heal"}],)"
      R"("release":{"release_id":"r1","version":"1.2.0","target":"gtav","url":"https://kits.example/kits/g1.zip",)"
      R"("size_bytes":1024,"sha256":")" +
      std::string(64, 'a') +
      R"(","signature":"sig","notes":null,"published_at":"2024-03-01T00:00:00Z"},)"
      R"("play_url":"https://play.example/g1","stats":{"plays":3})");
  // Null is accepted only for some members: release and next_cursor may be null, but images,
  // name_i18n and an image width may not, even though each of them may be missing. An unreadable
  // game is not dropped from the page: with one good item and one holding only game_id, the whole
  // page fails.
  return {
      {"full game and a next page", 200, page(full_json, R"(,"next_cursor":"c2")"), ok(GamesApiPage{{full}, "c2"})},
      {"defaults: no images, no actions, no release; last page", 200, page(game_json()),
       ok(GamesApiPage{{game()}, std::nullopt})},
      {"release null", 200, page(game_json(R"(,"release":null)")), ok(GamesApiPage{{game()}, std::nullopt})},
      {"empty page", 200, R"({"items":[],"next_cursor":null})", ok(GamesApiPage{})},
      unreadable<GamesApiPage>("no items", R"({"next_cursor":"c2"})"),
      unreadable<GamesApiPage>("one bad item fails the page", page(game_json() + R"(,{"game_id":"g2"})")),
      unreadable<GamesApiPage>("config_version as text", page(game_json(R"(,"config_version":"1")"))),
      unreadable<GamesApiPage>("images null", page(game_json(R"(,"images":null)"))),
      unreadable<GamesApiPage>("action names null",
                               page(game_json(R"(,"actions":[{"action_key":"a","name_i18n":null}])"))),
      unreadable<GamesApiPage>("action names not an object",
                               page(game_json(R"(,"actions":[{"action_key":"a","name_i18n":["es"]}])"))),
      unreadable<GamesApiPage>("action name not text",
                               page(game_json(R"(,"actions":[{"action_key":"a","name_i18n":{"es":1}}])"))),
      unreadable<GamesApiPage>("null image width",
                               page(game_json(R"(,"images":{"icon":{"image_id":"i","url":"u","width":null}})"))),
      unreadable<GamesApiPage>("fractional image width",
                               page(game_json(R"(,"images":{"icon":{"image_id":"i","url":"u","width":1.5}})"))),
      unreadable<GamesApiPage>("release without signature",
                               page(game_json(R"(,"release":{"release_id":"r","version":"1","target":"web",)"
                                              R"("url":"u","size_bytes":1,"sha256":"s"})"))),
  };
}

TEST_F(BindingTest, GamesPageWithoutFiltersGoesToTheBarePath) {
  // Empty filters must leave no trailing "?" on the target. The full catalogue table runs here;
  // the filtered request below needs just one answer of its own because it is there to check the
  // query.
  check(Binding<GamesApiPage>{"GET", "/v1/games", std::nullopt,
                              [](http::ApiClient c, std::string t) { return fetch_games_page(c, t, {}); },
                              catalogue_answers()});
}

TEST_F(BindingTest, GamesPageFiltersAreFormEncoded) {
  // The cursor holds each kind of character that could break the query: the space becomes +, &
  // becomes %26, = becomes %3D and ñ becomes its two bytes %C3%B1. A raw & would cut the cursor
  // short and start another parameter.
  check(Binding<GamesApiPage>{"GET",
                              "/v1/games?platform=web&cursor=a+b%26c%3Dd%C3%B1",
                              std::nullopt,
                              [](http::ApiClient c, std::string t) {
                                // Platform first, cursor second; the query keeps that order, and
                                // check() compares the target as text, so the order counts.
                                return fetch_games_page(c, t, {"web", "a b&c=dñ"});
                              },
                              {{"last page", 200, R"({"items":[]})", ok(GamesApiPage{})}}});
}

TEST(GamesPagePath, EmptyOrAbsentFiltersAreLeftOut) {
  // An empty filter is treated like an absent one, so the query never carries a name without a
  // value, and the "?" appears only when at least one filter is left.
  EXPECT_EQ(games_page_path({}), "/v1/games");
  EXPECT_EQ(games_page_path({"", "c1"}), "/v1/games?cursor=c1");
  EXPECT_EQ(games_page_path({"gta", std::nullopt}), "/v1/games?platform=gta");
  EXPECT_EQ(games_page_path({"gta", ""}), "/v1/games?platform=gta");
  EXPECT_EQ(game_sessions_page_path({}), "/v1/account/game-sessions");
  // The form encoder keeps * - . _ but escapes ~ as %7E, while PathSegment leaves ~ as it is. The
  // two encoders are therefore not interchangeable.
  EXPECT_EQ(game_sessions_page_path({std::nullopt, "c*-._~"}), "/v1/account/game-sessions?cursor=c*-._%7E");
  EXPECT_EQ(game_sessions_page_path({"g1", ""}), "/v1/account/game-sessions?game_id=g1");
}

TEST_F(BindingTest, PlayDetail) {
  // The record takes only play_url from the game. The other members may be anything the catalogue
  // sends, or missing altogether, but play_url itself must be text when it is not left out.
  check(Binding<PlayDetail>{
      "GET",
      "/v1/games/3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c",
      std::nullopt,
      [](http::ApiClient c, std::string t) {
        return fetch_play_detail(c, t, segment("3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c"));
      },
      {
          {"address; the rest of the game skipped", 200, game_json(R"(,"play_url":"https://play.example/g1")"),
           ok(PlayDetail{"https://play.example/g1"})},
          {"no address", 200, game_json(), ok(PlayDetail{})},
          unreadable<PlayDetail>("address as number", R"({"play_url":5})"),
      }});
}

TEST_F(BindingTest, GameDetail) {
  // Slug, platform and release, by position. The last member of the release is nullopt because the
  // JSON below has no published_at, while the catalogue's full game covers the case where it is
  // given.
  GameDetailDto web{"neon-run", "web", KitRelease{"r1", "2.0.0", "web", "https://kits.example/kits/g1.zip", 10,
                                                  std::string(64, 'b'), "sig", "notes", std::nullopt}};
  // Braces are not unreserved characters, so they reach the cloud as %7B and %7D. Slug and
  // platform are required and may not repeat; release may be null, but a release that is present
  // must be complete and its size_bytes must be a number, as "1" in quotes is refused.
  check(Binding<GameDetailDto>{
      "GET",
      "/v1/games/%7B3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c%7D",
      std::nullopt,
      [](http::ApiClient c, std::string t) {
        return fetch_game_detail(c, t, segment("{3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c}"));
      },
      {
          {"release; the rest of the game skipped", 200,
           R"({"game_id":"g1","slug":"neon-run","name":"Neon","platform":"web","play_url":null,)"
           R"("release":{"release_id":"r1","version":"2.0.0","target":"web","url":"https://kits.example/kits/g1.zip",)"
           R"("size_bytes":10,"sha256":")" +
               std::string(64, 'b') + R"(","signature":"sig","notes":"notes"}})",
           ok(web)},
          {"no release", 200, R"({"slug":"s","platform":"gta","release":null})", ok(GameDetailDto{"s", "gta", {}})},
          unreadable<GameDetailDto>("no platform", R"({"slug":"s"})"),
          unreadable<GameDetailDto>("repeated slug", R"({"slug":"s","slug":"t","platform":"web"})"),
          unreadable<GameDetailDto>("size as text",
                                    R"({"slug":"s","platform":"web","release":{"release_id":"r","version":"1",)"
                                    R"("target":"web","url":"u","size_bytes":"1","sha256":"s","signature":"g"}})"),
      }});
}

TEST_F(BindingTest, PlayDetailKeepsAnOddIdInsideItsSegment) {
  // The slash, ?, = and # are all escaped, so the id stays one segment under /v1/games/. Its two
  // leading dots stay plain, which is fine because the segment is longer than the dots alone. With
  // no raw "?" in the target, the whole text is the route's path.
  check(Binding<PlayDetail>{
      "GET",
      "/v1/games/..%2Fadmin%3Fx%3D1%23",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_play_detail(c, t, segment("../admin?x=1#")); },
      {{"no address", 200, "{}", ok(PlayDetail{})}}});
}

// A running session: the end time and duration are left off unless the rest, again with a leading
// comma, adds them.
std::string session_item(const std::string& rest = "") {
  return R"({"game_session_id":"s1","live_id":"l1","platform":"gta","started_at":"t0",)"
         R"("game":{"game_id":"g1","name":"GTA Chaos","platform":"gta"},)"
         R"("live":{"unique_id":"streamer","observer":false,"started_at":"t0"})" +
         rest + "}";
}

// Counterpart of session_item() without extras; the nullopts stand for keys that text leaves off.
// Change both together.
GameSessionItemDto session() {
  return {"s1",         "l1",        "gta", "t0", {"g1", "GTA Chaos", "gta"}, {"streamer", false, "t0", std::nullopt},
          std::nullopt, std::nullopt};
}

TEST_F(BindingTest, GameSessionsPage) {
  // The ended session is the running one plus the two values its JSON adds, so the first case
  // proves that both kinds can share a page and keep their order.
  GameSessionItemDto ended = session();
  ended.ended_at = "t9";
  ended.duration_seconds = 540;
  // The active session sits beside the items and is optional: null or missing means none is
  // running. When present it needs all of its ids, and leaving off game_session_id fails the whole
  // page. The negative duration is refused in the same way instead of being clamped to 0.
  check(Binding<GameSessionsPageDto>{
      "GET",
      "/v1/account/game-sessions",
      std::nullopt,
      [](http::ApiClient c, std::string t) { return fetch_game_sessions_page(c, t, {}); },
      {
          {"running and ended sessions with the active one", 200,
           page(session_item() + "," + session_item(R"(,"ended_at":"t9","duration_seconds":540)"),
                R"(,"next_cursor":"n2","active":{"live_id":"l1","game_id":"g1","started_at":"t0",)"
                R"("game_session_id":"s1"})"),
           ok(GameSessionsPageDto{{session(), ended}, "n2", ActiveSessionDto{"l1", "g1", "t0", "s1"}})},
          {"nothing active", 200, page("", R"(,"active":null)"), ok(GameSessionsPageDto{})},
          unreadable<GameSessionsPageDto>("no items", R"({"active":null})"),
          unreadable<GameSessionsPageDto>(
              "item without live", page(R"({"game_session_id":"s1","live_id":"l1","platform":"gta","started_at":"t0",)"
                                        R"("game":{"game_id":"g1","name":"n","platform":"gta"}})")),
          unreadable<GameSessionsPageDto>("negative duration", page(session_item(R"(,"duration_seconds":-1)"))),
          unreadable<GameSessionsPageDto>("active without game_session_id",
                                          page("", R"(,"active":{"live_id":"l","game_id":"g","started_at":"t"})")),
      }});
}

TEST_F(BindingTest, GameSessionsPageFilters) {
  // A plus sign in the cursor has to become %2B, because a raw + would be read back as a space:
  // "n+1 =" leaves as n%2B1+%3D. The slash in the game id becomes %2F, although here it is a query
  // value and not a path segment.
  check(Binding<GameSessionsPageDto>{"GET",
                                     "/v1/account/game-sessions?game_id=g%2F1&cursor=n%2B1+%3D",
                                     std::nullopt,
                                     [](http::ApiClient c, std::string t) {
                                       // Game id first, then cursor, matching the order of the
                                       // query above.
                                       return fetch_game_sessions_page(c, t, {"g/1", "n+1 ="});
                                     },
                                     {{"last page", 200, R"({"items":[]})", ok(GameSessionsPageDto{})}}});
}

}  // namespace
}  // namespace games_api_test
}  // namespace qv::app::platform::cloud::testing
