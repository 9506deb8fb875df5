// tests/sessions_test.cpp - `game_sessions_list` against the fake cloud: the query with every id
// form, the page written back whole, and unreadable answers.
#include <gtest/gtest.h>

#include "games/commands/catalog.hpp"
#include "games_fixture.hpp"

namespace qv::app::games {
namespace sessions_test {
namespace {

// Runs `game_sessions_list` against scripted answers. A test registers a reply for the GET path,
// calls the command through `list`, then compares the recorded request target, the error code or
// the page's JSON text. The `cloud` object is shared within a test: it holds the replies and the
// requests seen, so a reply must be registered before the call that needs it. With no arguments
// `list` asks for the first page without a filter.
class SessionsTest : public testing::GamesFixture {
 protected:
  std::expected<platform::cloud::GameSessionsPageDto, platform::CommandError> list(GameSessionsArgs args = {}) {
    return run(game_sessions_list(std::move(args), service()));
  }
};

// The keys stand in another order than the one written back, "extra" is a key the page does not
// know, and "ended_at" is absent from both the item and its live. The page test relies on all
// three: reordered, dropped, written as null.
const std::string kItem =
    R"({"live":{"observer":true,"unique_id":"rosa","started_at":"l0"},"duration_seconds":null,)"
    R"("game":{"platform":"web","name":"N","game_id":"g1"},"started_at":"t0","platform":"web",)"
    R"("live_id":"l1","game_session_id":"s1","extra":[1]})";

TEST_F(SessionsTest, SendsTheIdAsItCameAndTheCursor) {
  struct Case {
    GameSessionsArgs args;
    std::string target;
  };
  // Empty strings count as absent, so the first two cases give the same bare path. Accepted ids
  // keep their letter case and form and are only percent-encoded: "{" becomes %7B, ":" becomes
  // %3A, "/" becomes %2F, and the space in "c 2" becomes "+".
  const std::vector<Case> cases = {
      {{}, "/v1/account/game-sessions"},
      {{"", ""}, "/v1/account/game-sessions"},
      {{"3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c", std::nullopt},
       "/v1/account/game-sessions?game_id=3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c"},
      {{"{3F2B8C1E-9A4D-4B7E-8C2A-1D5E6F7A8B9C}", "c 2"},
       "/v1/account/game-sessions?game_id=%7B3F2B8C1E-9A4D-4B7E-8C2A-1D5E6F7A8B9C%7D&cursor=c+2"},
      {{"urn:uuid:3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c", std::nullopt},
       "/v1/account/game-sessions?game_id=urn%3Auuid%3A3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c"},
      {{"3f2b8c1e9a4d4b7e8c2a1d5e6f7a8b9c", "n/2"},
       "/v1/account/game-sessions?game_id=3f2b8c1e9a4d4b7e8c2a1d5e6f7a8b9c&cursor=n%2F2"},
  };
  // Registered without a query, this one reply serves all six targets.
  cloud.on("GET", "/v1/account/game-sessions").reply(200, R"({"items":[]})");
  for (const Case& c : cases) {
    ASSERT_TRUE(list(c.args).has_value()) << c.target;
    EXPECT_EQ(cloud.requests().back().target, c.target);
  }
}

TEST_F(SessionsTest, RefusesAGameIdThatIsNotAUuidBeforeAnyRequest) {
  // The second id is one hex digit short in its last group; the third has round brackets, where
  // the curly ones of the test above are accepted.
  for (const char* id : {"x", "3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9", "(3f2b8c1e-9a4d-4b7e-8c2a-1d5e6f7a8b9c)"}) {
    auto refused = list({id, std::nullopt});
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error().code, "COMMON_VALIDATION_FAILED");
    EXPECT_EQ(refused.error().i18n_key, "errors:COMMON_VALIDATION_FAILED");
  }
  // No reply is registered here; the empty list shows that the check comes before the network.
  EXPECT_TRUE(cloud.requests().empty());
}

TEST_F(SessionsTest, WritesThePageBackWholeInItsKeyOrder) {
  cloud.on("GET", "/v1/account/game-sessions")
      .reply(200, R"({"active":{"started_at":"t0","game_id":"g1","live_id":"l1","game_session_id":"s1"},)"
                  R"("next_cursor":"n2","items":[)" + kItem + "]}");
  auto page = list();
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(text_of(*page),
            R"({"items":[{"game_session_id":"s1","live_id":"l1","game":{"game_id":"g1","name":"N","platform":"web"},)"
            R"("platform":"web","started_at":"t0","ended_at":null,"duration_seconds":null,)"
            R"("live":{"started_at":"l0","ended_at":null,"unique_id":"rosa","observer":true}}],"next_cursor":"n2",)"
            R"("active":{"game_session_id":"s1","live_id":"l1","game_id":"g1","started_at":"t0"}})");

  // Registering the same route again takes over from the earlier reply. The missing "active" must
  // come back as null, not be left out.
  cloud.on("GET", "/v1/account/game-sessions").reply(200, R"({"items":[],"next_cursor":"n3"})");
  auto empty = list();
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(text_of(*empty), R"({"items":[],"next_cursor":"n3","active":null})");
}

TEST_F(SessionsTest, AnUnreadableOrEmptyAnswerIsAnInternalError) {
  // Here "observer" is text where `kItem` has a boolean, so a wrong type deep inside one item must
  // fail the whole page.
  const std::string observer_text = R"({"items":[{"game_session_id":"s1","live_id":"l1","platform":"web",)"
                                    R"("started_at":"t0","game":{"game_id":"g1","name":"N","platform":"web"},)"
                                    R"("live":{"started_at":"l0","unique_id":"rosa","observer":"yes"}}]})";
  for (const std::string& body : {std::string(R"({"items":[{"duration_seconds":-1}]})"), observer_text,
                                  std::string(R"({"items":[],"active":{"game_id":"g1"}})"), std::string()}) {
    // The empty body goes out with 204, so a success status without content has to fail as well.
    cloud.on("GET", "/v1/account/game-sessions").reply(body.empty() ? 204 : 200, body);
    auto failed = list();
    ASSERT_FALSE(failed.has_value()) << body;
    EXPECT_EQ(failed.error().code, "COMMON_INTERNAL") << body;
  }
  // An error the cloud names itself keeps its code and is not turned into "COMMON_INTERNAL".
  cloud.on("GET", "/v1/account/game-sessions").reply(403, auth::testing::error_body("AUTH_FORBIDDEN"));
  EXPECT_EQ(list().error().code, "AUTH_FORBIDDEN");
}

}  // namespace
}  // namespace sessions_test
}  // namespace qv::app::games
