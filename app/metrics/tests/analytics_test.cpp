// Tests of the games of a live, the totals per game and the two comparisons: argument checks,
// exact paths, the records written back (floats in their shortest form) and what fails them.
#include <gtest/gtest.h>

#include "metrics/commands/analytics_commands.hpp"
#include "metrics_fixture.hpp"

namespace qv::app::metrics::testing {
namespace analytics_test {
namespace {

const std::string kId(kLiveId);
const std::string kOther(kOtherLiveId);
const std::string kThird(kThirdLiveId);

class AnalyticsTest : public MetricsFixture {};

TEST_F(AnalyticsTest, GamesOfALive) {
  // `share` and `sessions` are pasted in as raw JSON, which lets a case write null or -1 where a
  // number belongs.
  auto game = [](const std::string& share, const std::string& sessions = "2") {
    return R"({"game_id":"g1","name":"GTA","platform":"gta","sessions":)" + sessions +
           R"(,"sessions_duration_s":600,"diamonds":10,"gifts":2,"events":7,"share_of_diamonds":)" + share + "}";
  };
  // `head` leaves its object open and `tail` closes it, so each case can put its own keys between
  // them.
  const std::string head = R"({"live_id":"l1","status":"ended",)";
  const std::string tail = R"("totals":{"diamonds":100,"gifts":9},"unassigned":{"gifts":1,"diamonds":5}})";
  // Stops before "unassigned" because the record is written with "games" between the two, whatever
  // order the answer used.
  const std::string tail_out = R"("totals":{"diamonds":100,"gifts":9})";
  // Each case gives a name, the cloud's status and answer, and the expected outcome. The unknown
  // key "x" is dropped and the absent "summary_updated_at" comes back as null. With no games, 5
  // unassigned diamonds stand against a total of 100 and still pass, so the sums are not compared.
  // A share of 0 or 1 is written back as 0.0 or 1.0.
  check_answers(
      "/v1/metrics/lives/" + kId + "/games",
      {
          {"shares written with a fraction", 200,
           head + R"("games":[)" + game("0") + "," + game("0.375") + "," + game("1") + R"(],"x":1,)" + tail,
           head + R"("summary_updated_at":null,)" + tail_out + R"(,"games":[)" + game("0.0") + "," + game("0.375") +
               "," + game("1.0") + R"(],"unassigned":{"diamonds":5,"gifts":1}})"},
          {"no games, sums not checked", 200, head + R"("summary_updated_at":"t","games":[],)" + tail,
           head + R"("summary_updated_at":"t",)" + tail_out + R"(,"games":[],"unassigned":{"diamonds":5,"gifts":1}})"},
          {"no unassigned", 200, head + R"("games":[],"totals":{"diamonds":1,"gifts":1}})", "error COMMON_INTERNAL"},
          {"no totals", 200, head + R"("games":[],"unassigned":{"diamonds":1,"gifts":1}})", "error COMMON_INTERNAL"},
          {"null share", 200, head + R"("games":[)" + game("null") + "]," + tail, "error COMMON_INTERNAL"},
          {"negative sessions", 200, head + R"("games":[)" + game("0.5", "-1") + "]," + tail, "error COMMON_INTERNAL"},
          {"status outside its texts", 200, R"({"live_id":"l1","status":"ENDED","games":[],)" + tail,
           "error COMMON_INTERNAL"},
      },
      [this] { return metrics_live_games({kId}, service()); });
  EXPECT_EQ(metrics_targets().front(), "/v1/metrics/lives/" + kId + "/games");
  // Braces around an otherwise accepted id are enough to have it rejected as an argument.
  EXPECT_EQ(outcome(run(metrics_live_games({"{" + kId + "}"}, service()))), "error COMMON_VALIDATION_FAILED");
}

TEST_F(AnalyticsTest, GameTotalsWriteRatesInTheirShortestForm) {
  // `rate` brings its own comma and key, so an empty text leaves the key out altogether, which
  // differs from sending it as null. `last` is raw JSON too, its quotes included.
  auto item = [](const std::string& rate, const std::string& lives = "3", const std::string& last = R"("t")") {
    return R"({"game_id":"g1","name":"GTA","platform":"gta","lives":)" + lives +
           R"(,"sessions_duration_s":0,"diamonds":0,"gifts":0,"events":0)" + rate + R"(,"last_played_at":)" + last +
           "}";
  };
  struct Rate {
    std::string in;
    std::string out;
  };
  // A whole number gains ".0", an exponent gets a sign and at least two digits (2.5e-7 becomes
  // 2.5e-07), and null stays null instead of turning into zero. The comparison is on exact text,
  // so a change in how floats are written shows up here.
  const std::vector<Rate> rates = {
      {"0", "0.0"},        {"50", "50.0"}, {"120", "120.0"},      {"37.5", "37.5"}, {"0.375", "0.375"},
      {"1e300", "1e+300"}, {"0.1", "0.1"}, {"2.5e-7", "2.5e-07"}, {"null", "null"},
  };
  std::vector<AnswerCase> cases;
  // Each rate gets its own answer with a single item, so a mismatch is reported under the name of
  // that rate.
  for (const Rate& rate : rates) {
    cases.push_back({"rate " + rate.in, 200, R"({"items":[)" + item(R"(,"diamonds_per_hour":)" + rate.in) + "]}",
                     R"({"items":[)" + item(R"(,"diamonds_per_hour":)" + rate.out) + "]}"});
  }
  // An absent rate is written as null, and two items with the same "game_id" stay two items:
  // nothing is merged.
  cases.push_back(
      {"rate absent, same game twice", 200, R"({"items":[)" + item("") + "," + item("") + R"(],"x":[]})",
       R"({"items":[)" + item(R"(,"diamonds_per_hour":null)") + "," + item(R"(,"diamonds_per_hour":null)") + "]}"});
  // An empty list is a valid answer, while the next case shows that a missing list is not.
  cases.push_back({"empty", 200, R"({"items":[]})", R"({"items":[]})"});
  cases.push_back({"no items", 200, R"({})", "error COMMON_INTERNAL"});
  // Unlike the rate, "last_played_at" may not be null.
  cases.push_back(
      {"null last_played_at", 200, R"({"items":[)" + item("", "3", "null") + "]}", "error COMMON_INTERNAL"});
  // Counts must be whole numbers; 2.5 fails the record instead of being cut to 2.
  cases.push_back({"fractional lives", 200, R"({"items":[)" + item("", "2.5") + "]}", "error COMMON_INTERNAL"});
  // A number inside quotes is not converted.
  cases.push_back(
      {"rate as text", 200, R"({"items":[)" + item(R"(,"diamonds_per_hour":"1")") + "]}", "error COMMON_INTERNAL"});
  check_answers("/v1/metrics/games", cases, [this] { return metrics_games_totals(service()); });
  EXPECT_EQ(metrics_targets().front(), "/v1/metrics/games");
}

TEST_F(AnalyticsTest, CompareLives) {
  const std::string totals =
      R"("totals":{"diamonds":1,"gifts":1,"likes":1,"comments":1,"follows":1,"shares":1,"subscribes":1,"viewers_peak":1})";
  // `rest` lands before "duration_s" and `minutes` after "gifters", the two places where the cases
  // differ. Each piece carries its own commas.
  auto item = [&](const std::string& rest, const std::string& minutes) {
    return R"({"live_id":"l1","unique_id":"ana","observer":false,"status":"active","started_at":"t0",)" + rest +
           R"("duration_s":0,)" + totals + R"(,"gifters":2)" + minutes + "}";
  };
  // What the four averages look like in the output when the answer leaves them out.
  const std::string rates_null =
      R"(,"viewers_avg":null,"diamonds_per_hour":null,"comments_per_minute":null,"likes_per_minute":null)";
  // Has no "viewers"; the written form below shows it as null, right after "offset_min".
  const std::string minute = R"({"offset_min":3,"likes":1,"comments":2,"joins":3,"gifts":4,"diamonds":5})";
  const std::string minute_out =
      R"({"offset_min":3,"viewers":null,"likes":1,"comments":2,"joins":3,"gifts":4,"diamonds":5})";
  // The items keep the answer's order. Absent "minutes" becomes null while an empty list stays
  // empty, so the two remain distinct. 4294967296 is 2^32, one more than 32 bits can hold, and it
  // fails the whole answer instead of wrapping to 0.
  check_answers(
      "/v1/metrics/compare",
      {
          {"items in the cloud's order", 200,
           R"({"kind":"lives","items":[)" + item(R"("ended_at":null,)", "") + "," +
               item("", R"(,"viewers_avg":12,"diamonds_per_hour":0.5,"minutes":[)" + minute + "]") + "," +
               item("", R"(,"minutes":[])") + "]}",
           R"({"kind":"lives","items":[)" + item(R"("ended_at":null,)", rates_null + R"(,"minutes":null)") + "," +
               item(R"("ended_at":null,)",
                    R"(,"viewers_avg":12.0,"diamonds_per_hour":0.5,"comments_per_minute":null,"likes_per_minute":null,)"
                    R"("minutes":[)" +
                        minute_out + "]") +
               "," + item(R"("ended_at":null,)", rates_null + R"(,"minutes":[])") + "]}"},
          {"offset above 32 bits", 200,
           R"({"kind":"lives","items":[)" +
               item(
                   "",
                   R"(,"minutes":[{"offset_min":4294967296,"likes":1,"comments":2,"joins":3,"gifts":4,"diamonds":5}])") +
               "]}",
           "error COMMON_INTERNAL"},
          {"observer not a boolean", 200,
           R"({"kind":"lives","items":[{"live_id":"l1","unique_id":"a","observer":1,"status":"active","started_at":"t",)" +
               std::string(R"("duration_s":0,)") + totals + R"(,"gifters":0}]})",
           "error COMMON_INTERNAL"},
      },
      [&] {
        // The ids are passed third, first, second, so that sorting them on the way out would show
        // in the target checked below.
        return metrics_compare_lives({{kThird, kId, kOther}}, service());
      });
  EXPECT_EQ(metrics_targets().front(),
            "/v1/metrics/compare?kind=lives&live_ids=" + kThird + "," + kId + "," + kOther + "&include_minutes=true");

  // Taken after the accepted calls, so the comparison at the end shows that the rejected ones sent
  // nothing.
  const std::size_t sent = cloud.requests().size();
  // One id is too few, a repeated id does not count as two, and one malformed id rejects the whole
  // list.
  for (const std::vector<std::string>& ids : std::vector<std::vector<std::string>>{{kId}, {kId, kId}, {kId, "x"}}) {
    EXPECT_EQ(outcome(run(metrics_compare_lives({ids}, service()))), "error COMMON_VALIDATION_FAILED");
  }
  EXPECT_EQ(cloud.requests().size(), sent);
}

TEST_F(AnalyticsTest, CompareGamesPathAndChecks) {
  using platform::cloud::ObserverFilter;
  // One answer serves all the accepted cases. It says "exclude" even when the arguments ask for
  // all or only, so the expected output below shows that the observer is taken from the answer.
  const std::string answer = R"({"kind":"games","observer":"exclude","items":[]})";
  cloud.on("GET", "/v1/metrics/compare").reply(200, answer);
  const std::string prefix = "/v1/metrics/compare?kind=games&game_ids=" + kId + "," + kOther;
  // February has no 31st, yet this text is accepted and sent unchanged: the check is on its form
  // and not on the calendar.
  const std::string instant = "2025-02-31T23:59:59.999Z";
  struct Case {
    CompareGamesArgs args;
    std::string target;  // empty: rejected before any request
  };
  // Covers an absent bound, which adds no key to the query, one bound alone and both, where equal
  // bounds are accepted. An empty bound is rejected instead of being taken as absent, and so is an
  // instant without milliseconds. One id is too few; the last list has four, the fourth repeating
  // the first.
  const std::vector<Case> cases = {
      {{{kId, kOther}, std::nullopt, std::nullopt, ObserverFilter::All}, prefix + "&observer=all"},
      {{{kId, kOther}, std::nullopt, instant, ObserverFilter::Only}, prefix + "&observer=only&to=" + instant},
      {{{kId, kOther}, instant, instant, ObserverFilter::Exclude},
       prefix + "&observer=exclude&from=" + instant + "&to=" + instant},
      {{{kId, kOther}, "", std::nullopt, ObserverFilter::All}, ""},
      {{{kId, kOther}, std::nullopt, "2025-01-01T00:00:00Z", ObserverFilter::All}, ""},
      {{{kId}, std::nullopt, std::nullopt, ObserverFilter::All}, ""},
      {{{kId, kOther, kThird, kId}, std::nullopt, std::nullopt, ObserverFilter::All}, ""},
  };
  for (const Case& c : cases) {
    // Counted anew for each case, because the accepted cases before it add requests of their own.
    const std::size_t sent = cloud.requests().size();
    const std::string got = outcome(run(metrics_compare_games(c.args, service())));
    if (c.target.empty()) {
      EXPECT_EQ(got, "error COMMON_VALIDATION_FAILED");
      EXPECT_EQ(cloud.requests().size(), sent);
      continue;
    }
    // The answer has no bounds, so they are null here even for the cases that sent them.
    EXPECT_EQ(got, R"({"kind":"games","from":null,"to":null,"observer":"exclude","items":[]})");
    EXPECT_EQ(cloud.requests().back().target, c.target);
  }
}

TEST_F(AnalyticsTest, CompareGamesAnswers) {
  // `lives` is raw JSON so that -1 and 1.5 can be tried; `rates` starts with its comma, or is
  // empty to leave both rates out.
  auto item = [](const std::string& lives, const std::string& rates) {
    return R"({"game_id":"g2","name":"Trivia","platform":"web","lives":)" + lives +
           R"(,"sessions":1,"sessions_duration_s":0,"diamonds":3,"gifts":1,"events":4)" + rates + "}";
  };
  // The bound "a" is no instant and still comes back as it is: the form demanded of the arguments
  // is not demanded of the answer. The rate 3 is written 3.0 and the absent one null. An unknown
  // observer text or a count that is negative or fractional fails the record.
  check_answers("/v1/metrics/compare",
                {
                    {"bounds and rates", 200,
                     R"({"kind":"games","from":"a","to":null,"observer":"only","items":[)" +
                         item("2", R"(,"events_per_hour":3)") + "]}",
                     R"({"kind":"games","from":"a","to":null,"observer":"only","items":[)" +
                         item("2", R"(,"diamonds_per_hour":null,"events_per_hour":3.0)") + "]}"},
                    {"observer outside its texts", 200, R"({"kind":"games","observer":"none","items":[]})",
                     "error COMMON_INTERNAL"},
                    {"negative lives", 200, R"({"kind":"games","observer":"all","items":[)" + item("-1", "") + "]}",
                     "error COMMON_INTERNAL"},
                    {"fractional lives", 200, R"({"kind":"games","observer":"all","items":[)" + item("1.5", "") + "]}",
                     "error COMMON_INTERNAL"},
                },
                [&] {
                  // These arguments pass the checks, so the errors expected above come from
                  // reading the answer and not from validation.
                  return metrics_compare_games(
                      {{kId, kOther}, std::nullopt, std::nullopt, platform::cloud::ObserverFilter::All}, service());
                });
}

}  // namespace
}  // namespace analytics_test
}  // namespace qv::app::metrics::testing
