// Tests of a live's detail, minutes and top gifters: id and cursor checks before any request, the
// exact paths, the records as written back, and the avatar rewrite.
#include <gtest/gtest.h>

#include "metrics/commands/detail_commands.hpp"
#include "metrics_fixture.hpp"

namespace qv::app::metrics::testing {
namespace detail_test {
namespace {

const std::string kId(kLiveId);
// "viewers_peak" comes first here and last in the expected form below, so a match proves that the
// output follows the record's order and not the answer's.
const std::string kTotals =
    R"("totals":{"viewers_peak":88,"diamonds":120,"gifts":7,"likes":3000,"comments":40,"follows":5,"shares":6,"subscribes":1})";
const std::string kTotalsOut =
    R"("totals":{"diamonds":120,"gifts":7,"likes":3000,"comments":40,"follows":5,"shares":6,"subscribes":1,"viewers_peak":88})";
// Complete and already in the output's order, so the same text serves as input and as expectation.
const std::string kSession =
    R"({"game_session_id":"s1","game_id":"g1","game_name":"GTA","platform":"gta","started_at":"t1","ended_at":"t2","duration_s":600})";
// A session with no end: "ended_at" and "duration_s" are missing and must come back as null, while
// the unknown "x" must vanish.
const std::string kOpenSession =
    R"({"game_session_id":"s2","game_id":"g2","game_name":"Trivia","platform":"web","started_at":"t3","x":0})";
const std::string kOpenSessionOut =
    R"({"game_session_id":"s2","game_id":"g2","game_name":"Trivia","platform":"web","started_at":"t3","ended_at":null,"duration_s":null})";

// In turn: an upper-case letter, braces, no hyphens, path segments that would change the route,
// and nothing at all. The accepted form is the lower-case one with hyphens.
const std::vector<std::string> kRejectedIds = {
    "0A1b2c3d-4e5f-6789-abcd-ef0123456789",
    "{0a1b2c3d-4e5f-6789-abcd-ef0123456789}",
    "0a1b2c3d4e5f6789abcdef0123456789",
    "../../v1/auth/me",
    "",
};

class DetailTest : public MetricsFixture {};

// The ids go through three commands, since each has to check its own argument before it builds a
// path.
TEST_F(DetailTest, RejectedIdsSendNothing) {
  for (const std::string& id : kRejectedIds) {
    EXPECT_EQ(outcome(run(metrics_live_detail({id}, service()))), "error COMMON_VALIDATION_FAILED") << id;
    EXPECT_EQ(outcome(run(metrics_live_minutes({id}, service()))), "error COMMON_VALIDATION_FAILED") << id;
    EXPECT_EQ(outcome(run(metrics_top_gifters({id, std::nullopt}, service(), AvatarUrls("http://api", "http://cdn")))),
              "error COMMON_VALIDATION_FAILED")
        << id;
  }
  // The id is valid here, so the cursor alone causes the rejection. The empty text is rejected
  // too, unlike `std::nullopt`, which means that no cursor was given. "a%2F" shows that an already
  // escaped character is not let through either.
  for (const std::string cursor : {"", "abc=", "a b", "a/b", "a+b", "a%2F", "a.b", "é"}) {
    EXPECT_EQ(outcome(run(metrics_top_gifters({kId, cursor}, service(), AvatarUrls("http://api", "http://cdn")))),
              "error COMMON_VALIDATION_FAILED")
        << cursor;
  }
  EXPECT_TRUE(cloud.requests().empty());
  auto rejected = run(metrics_live_detail({kRejectedIds[0]}, service()));
  ASSERT_FALSE(rejected.has_value());
  EXPECT_EQ(rejected.error(), platform::CommandError::from_code("COMMON_VALIDATION_FAILED"));
  // `fetch_metrics` logs this event before it sends, so a count of zero shows that the commands
  // stopped before reaching it.
  EXPECT_EQ(capture.sink().count("metrics.fetch.request"), 0u);
}

TEST_F(DetailTest, LiveDetailIsWrittenBackInItsOrder) {
  // Left open on purpose: each case adds its remaining keys and the closing brace.
  const std::string head = R"({"live_id":"l1","room_id":"r1","unique_id":"ana","observer":true,"status":"ended",)"
                           R"("started_at":"t0",)";
  // The keys run in another order than the record's, and "new" is unknown; the text below is what
  // must be written back.
  const std::string counters = R"("live_counters":{"updated_at":"t9","subscribes":1,"shares":6,"follows":5,)"
                               R"("viewers":90,"comments":41,"likes":301,"gifts":3,"diamonds":11,"new":2})";
  const std::string counters_out = R"("live_counters":{"diamonds":11,"gifts":3,"likes":301,"comments":41,"viewers":90,)"
                                   R"("follows":5,"shares":6,"subscribes":1,"updated_at":"t9"})";
  // Optional values may be absent or null and are written as null either way. "game_sessions" has
  // to be present, even if empty. "live_counters" may be null, but once given it must be complete:
  // without "updated_at" the whole answer fails. A null "duration_s" fails as well, since that key
  // is required for the live, although it is optional for a session.
  check_answers(
      "/v1/metrics/lives/" + kId,
      {
          {"everything", 200,
           head + R"("ended_at":"t8","end_reason":"stream_end","duration_s":3600,"summary_updated_at":"t7",)" +
               kTotals + R"(,"gifters":4,"game_sessions":[)" + kSession + "," + kOpenSession + "]," + counters +
               R"(,"new_counter":5})",
           head + R"("ended_at":"t8","end_reason":"stream_end","duration_s":3600,"summary_updated_at":"t7",)" +
               kTotalsOut + R"(,"gifters":4,"game_sessions":[)" + kSession + "," + kOpenSessionOut + "]," +
               counters_out + "}"},
          {"absent and null optionals", 200,
           head + R"("ended_at":null,"duration_s":0,)" + kTotals +
               R"(,"gifters":0,"game_sessions":[],"live_counters":null})",
           head + R"("ended_at":null,"end_reason":null,"duration_s":0,"summary_updated_at":null,)" + kTotalsOut +
               R"(,"gifters":0,"game_sessions":[],"live_counters":null})"},
          {"no game_sessions", 200, head + R"("duration_s":0,)" + kTotals + R"(,"gifters":0})",
           "error COMMON_INTERNAL"},
          {"negative gifters", 200, head + R"("duration_s":0,)" + kTotals + R"(,"gifters":-1,"game_sessions":[]})",
           "error COMMON_INTERNAL"},
          {"fractional gifters", 200, head + R"("duration_s":0,)" + kTotals + R"(,"gifters":2.5,"game_sessions":[]})",
           "error COMMON_INTERNAL"},
          {"counters without updated_at", 200,
           head + R"("duration_s":0,)" + kTotals +
               R"(,"gifters":0,"game_sessions":[],"live_counters":{"diamonds":1,"gifts":1,"likes":1,"comments":1,)"
               R"("viewers":1,"follows":1,"shares":1,"subscribes":1}})",
           "error COMMON_INTERNAL"},
          {"null in a required key", 200,
           head + R"("duration_s":null,)" + kTotals + R"(,"gifters":0,"game_sessions":[]})", "error COMMON_INTERNAL"},
      },
      [this] { return metrics_live_detail({kId}, service()); });
  // Checked over every recorded target, so the cases that fail are shown to have asked for the
  // same exact path.
  for (const std::string& target : metrics_targets()) EXPECT_EQ(target, "/v1/metrics/lives/" + kId);
}

TEST_F(DetailTest, MinutesKeepTheCloudsOrderAndGaps) {
  const std::string head = R"({"live_id":"l1","status":"active","start_minute":"m0",)";
  // The offset is used twice, so offset 7 gives "m7" and 7. `viewers` brings its own comma and
  // key, and an empty text leaves the key out.
  auto minute = [](const std::string& offset, const std::string& viewers) {
    return R"({"minute_ts":"m)" + offset + R"(","offset_min":)" + offset + viewers +
           R"(,"likes":1,"comments":2,"joins":3,"gifts":4,"diamonds":5})";
  };
  // Writes the "viewers" key in every row, because an absent value comes back as null.
  auto minute_out = [](const std::string& offset, const std::string& viewers) {
    return R"({"minute_ts":"m)" + offset + R"(","offset_min":)" + offset + R"(,"viewers":)" + viewers +
           R"(,"likes":1,"comments":2,"joins":3,"gifts":4,"diamonds":5})";
  };
  // Offsets 7, 2 and 4294967295 come back in that order: the rows are neither sorted nor filled in
  // between. 4294967295 is 2^32 - 1, the largest 32-bit offset, and the next number fails.
  // "end_minute" may be missing, but "start_minute" and "complete" may not.
  check_answers(
      "/v1/metrics/lives/" + kId + "/minutes",
      {
          {"empty incomplete series", 200, head + R"("complete":false,"minutes":[]})",
           head + R"("end_minute":null,"complete":false,"summary_updated_at":null,"minutes":[]})"},
          {"out of order with gaps", 200,
           head + R"("end_minute":"m9","complete":true,"summary_updated_at":"s","minutes":[)" +
               minute("7", R"(,"viewers":40)") + "," + minute("2", "") + "," +
               minute("4294967295", R"(,"viewers":null)") + "]}",
           head + R"("end_minute":"m9","complete":true,"summary_updated_at":"s","minutes":[)" + minute_out("7", "40") +
               "," + minute_out("2", "null") + "," + minute_out("4294967295", "null") + "]}"},
          {"offset above 32 bits", 200, head + R"("complete":true,"minutes":[)" + minute("4294967296", "") + "]}",
           "error COMMON_INTERNAL"},
          {"negative offset", 200, head + R"("complete":true,"minutes":[)" + minute("-1", "") + "]}",
           "error COMMON_INTERNAL"},
          {"no start_minute", 200, R"({"live_id":"l1","status":"active","complete":true,"minutes":[]})",
           "error COMMON_INTERNAL"},
          {"no complete", 200, head + R"("minutes":[]})", "error COMMON_INTERNAL"},
          {"minute without likes", 200,
           head +
               R"("complete":true,"minutes":[{"minute_ts":"m","offset_min":0,"comments":2,"joins":3,"gifts":4,"diamonds":5}]})",
           "error COMMON_INTERNAL"},
      },
      [this] { return metrics_live_minutes({kId}, service()); });
  for (const std::string& target : metrics_targets()) EXPECT_EQ(target, "/v1/metrics/lives/" + kId + "/minutes");
}

TEST_F(DetailTest, TopGiftersPathAndPage) {
  const AvatarUrls avatars("http://api.test", "https://cdn.test");
  // The parentheses matter: with braces this would be a list of two characters instead of 32 times
  // "a".
  const std::string hash(32, 'a');
  // `rank` is pasted as a bare number and `avatar` between quotes, so the avatar must not hold
  // characters that JSON escapes.
  auto row = [](const std::string& rank, const std::string& avatar) {
    return R"({"rank":)" + rank + R"(,"viewer_id":"v","unique_id":"u","nickname":"N","avatar_url":")" + avatar +
           R"(","diamonds":9,"gifts":2})";
  };
  const std::string kept = "https://cdn.test/avatars/" + hash + ".png";
  // Row 0 keeps its CDN image and row 1, from another host, gets the default one; the rest of each
  // row is unchanged. The returned "next_cursor" passes as it is, though its "=", "/" and "+"
  // would be rejected in a cursor argument. A rank of 0 is accepted, one of 2^32 is not.
  check_answers(
      "/v1/metrics/lives/" + kId + "/top-gifters",
      {
          {"rows with rewritten avatars", 200,
           R"({"live_id":"l1","items":[)" + row("0", kept) + "," + row("1", "https://evil.test/x.png") +
               R"(],"next_cursor":"n=x/+","extra":1})",
           R"({"live_id":"l1","summary_updated_at":null,"items":[)" + row("0", kept) + "," +
               row("1", "http://api.test/v1/media/avatars/default.png") + R"(],"next_cursor":"n=x/+"})"},
          {"empty page", 200, R"({"live_id":"l1","items":[],"summary_updated_at":"t"})",
           R"({"live_id":"l1","summary_updated_at":"t","items":[],"next_cursor":null})"},
          {"rank above 32 bits", 200, R"({"live_id":"l1","items":[)" + row("4294967296", kept) + "]}",
           "error COMMON_INTERNAL"},
          {"row without nickname", 200,
           R"({"live_id":"l1","items":[{"rank":1,"viewer_id":"v","unique_id":"u","avatar_url":"","diamonds":1,"gifts":1}]})",
           "error COMMON_INTERNAL"},
      },
      [&] {
        return metrics_top_gifters({kId, std::nullopt}, service(), avatars);
      });

  cloud.on("GET", "/v1/metrics/lives/" + kId + "/top-gifters").reply(200, R"({"live_id":"l1","items":[]})");
  // The cursor takes both ends of the allowed ranges and both signs, and the target below must
  // show it unescaped.
  ASSERT_TRUE(run(metrics_top_gifters({kId, "aZ09-_"}, service(), avatars)).has_value());
  EXPECT_EQ(cloud.requests().back().target, "/v1/metrics/lives/" + kId + "/top-gifters?cursor=aZ09-_");
  // The logged route ends before the "?", so the cursor that was just sent does not appear in it.
  EXPECT_EQ(capture.sink().events_with_key("metrics.fetch.request").back().text("route"),
            "/v1/metrics/lives/" + kId + "/top-gifters");
  // The first request came from a call without a cursor, so its target must have no query at all.
  EXPECT_EQ(metrics_targets().front(), "/v1/metrics/lives/" + kId + "/top-gifters");
}

TEST(AvatarUrls, KeepsOnlyAvatarImagesOfTheCloudAndTheCdn) {
  const AvatarUrls avatars("https://api.test", "https://cdn.test");
  const std::string hash = "0123456789abcdef0123456789abcdef";
  const std::string api = "https://api.test/v1/media/avatars/";
  const std::string cdn = "https://cdn.test/avatars/";
  struct Case {
    std::string url;
    bool kept;
  };
  // `hash.substr(1)` has 31 digits and `hash + "0"` has 33, one on each side of the required 32.
  // With "?x=1" the URL no longer ends in ".png". For "/../x.png" the stem is the hash plus
  // "/../x", 37 characters, so it is no hash. "default.png" is kept under the API prefix but not
  // under the CDN's, and a bare ".png" gives an empty stem, which matches neither form.
  const std::vector<Case> cases = {
      {api + "default.png", true},
      {api + hash + ".png", true},
      {cdn + hash + ".png", true},
      {api + "DEFAULT.png", false},
      {api + "default.PNG", false},
      {api + "default.png?x=1", false},
      {cdn + "default.png", false},
      {cdn + hash.substr(1) + ".png", false},
      {cdn + hash + "0.png", false},
      {cdn + "0123456789abcdeF0123456789abcdef.png", false},
      {api + hash + "/../x.png", false},
      {"https://other.test/avatars/" + hash + ".png", false},
      {"/avatars/" + hash + ".png", false},
      {api + ".png", false},
      {"", false},
  };
  // `rewrite` takes its text by value, so `c.url` is still whole for the comparison and the
  // failure message.
  for (const Case& c : cases) EXPECT_EQ(avatars.rewrite(c.url), c.kept ? c.url : api + "default.png") << c.url;
}

TEST(AvatarUrls, TrailingSlashesOfTheApiBaseAreDropped) {
  // None, one and three slashes must all give the same prefix, which shows that every trailing
  // slash is removed and not just the last.
  for (const std::string base : {"https://api.test", "https://api.test/", "https://api.test///"}) {
    const AvatarUrls avatars(base, "https://cdn.test");
    EXPECT_EQ(avatars.api_prefix(), "https://api.test/v1/media/avatars/") << base;
    EXPECT_EQ(avatars.default_url(), "https://api.test/v1/media/avatars/default.png") << base;
    // The default avatar is itself a kept form, so rewriting it a second time changes nothing.
    EXPECT_EQ(avatars.rewrite("https://api.test/v1/media/avatars/default.png"), avatars.default_url()) << base;
  }
}

TEST(AvatarStem, NothingOutsideThePrefixAndExtension) {
  EXPECT_EQ(avatar_stem("https://a/x/abc.png", "https://a/x/"), "abc");
  // An empty stem is still a value and differs from `std::nullopt`; turning it down is left to
  // `rewrite`.
  EXPECT_EQ(avatar_stem("https://a/x/.png", "https://a/x/"), "");
  // Three characters follow the prefix, fewer than the four of ".png", so the length test ends it.
  EXPECT_EQ(avatar_stem("https://a/x/png", "https://a/x/"), std::nullopt);
  // The URL is shorter than the prefix; `starts_with` fails before any length is subtracted.
  EXPECT_EQ(avatar_stem("https://a/", "https://a/x/"), std::nullopt);
  EXPECT_EQ(avatar_stem("https://b/x/abc.png", "https://a/x/"), std::nullopt);
}

}  // namespace
}  // namespace detail_test
}  // namespace qv::app::metrics::testing
