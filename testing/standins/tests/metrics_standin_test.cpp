// The stand-in cloud's metrics: every view reads strictly as the agent's record of it, the pages
// chain through their cursors, live-now follows the live being uploaded, exports carry the byte
// order mark, and the gifters' avatars come in each form the agent judges.
#include "metrics_standin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <set>
#include <string>

#include "metrics_seed.hpp"
#include "platform/cloud/metrics_compare_records.hpp"
#include "platform/cloud/metrics_games_records.hpp"
#include "platform/cloud/metrics_live_now_records.hpp"
#include "platform/cloud/metrics_lives_records.hpp"
#include "qv/json/strict_reader.hpp"
#include "signed_in_standins.hpp"

namespace qv::testing::standins {
namespace metrics_standin_test {
namespace {

namespace cloud = qv::app::platform::cloud;
using nlohmann::json;

const std::string kFirst = "0190a8b2-d3e0-7000-8000-000000000501";
const std::string kSecond = "0190a8b2-d3e0-7000-8000-000000000502";
const std::string kThird = "0190a8b2-d3e0-7000-8000-000000000503";

// Failures are recorded with EXPECT and not thrown, so the caller goes on with a default T. One
// bad answer may therefore be followed by further failures in the checks on its fields; the first
// one, which names the target, is the one to look at.
template <class T>
T read(const SignedInStandins& standins, const std::string& target) {
  const Exchange got = standins.with_session({"GET", target, {}, {}, {}});
  EXPECT_EQ(got.status, 200u) << target;
  auto record = qv::json::read_text<T>(got.body);
  EXPECT_TRUE(record.has_value()) << target << ": " << (record ? std::string() : record.error().message);
  return record.value_or(T{});
}

TEST(MetricsStandin, ViewsReadAsTheAgentsRecords) {
  const SignedInStandins standins;
  std::set<std::string> seen;
  std::optional<std::string> cursor;
  // The first request carries no cursor and each later one carries the cursor of the page before,
  // until a page brings none. The ids go into a set, so a live repeated on two pages counts once
  // and the 6 below means six different lives.
  do {
    const auto page = read<cloud::LivesPage>(
        standins, "/v1/metrics/lives?observer=all" + (cursor ? "&cursor=" + *cursor : std::string()));
    EXPECT_LE(page.items.size(), kLivesPageSize);
    for (const auto& item : page.items) seen.insert(item.live_id);
    cursor = page.next_cursor;
  } while (cursor);
  EXPECT_EQ(seen.size(), 6u);

  const auto detail = read<cloud::LiveDetail>(standins, "/v1/metrics/lives/" + kFirst);
  const auto minutes = read<cloud::LiveMinutes>(standins, "/v1/metrics/lives/" + kFirst + "/minutes");
  // The totals are the minutes' sums, and the peak is their highest viewer figure.
  std::uint64_t diamonds = 0;
  std::uint64_t likes = 0;
  std::uint64_t peak = 0;
  for (const auto& row : minutes.minutes) {
    diamonds += row.diamonds;
    likes += row.likes;
    // A minute without a viewer figure counts as 0 and cannot raise the peak: 12, none, 30 gives
    // 30.
    peak = std::max(peak, row.viewers.value_or(0));
  }
  EXPECT_EQ(detail.totals.diamonds, diamonds);
  EXPECT_EQ(detail.totals.likes, likes);
  EXPECT_EQ(detail.totals.viewers_peak, peak);
  // Without this the comparison above would also hold for a live whose minutes have no viewers at
  // all.
  EXPECT_GT(peak, 0u);
  bool gap = false;
  bool without_viewers = false;
  // Starts at 1 because each row is compared with the one before it. Offsets 3, 4, 6 set gap at
  // the last row, since 6 is not 4 + 1. The seeded live must contain both irregular cases, so that
  // the agent's record is read with them present.
  for (std::size_t i = 1; i < minutes.minutes.size(); ++i) {
    gap = gap || minutes.minutes[i].offset_min != minutes.minutes[i - 1].offset_min + 1;
    without_viewers = without_viewers || !minutes.minutes[i].viewers;
  }
  EXPECT_TRUE(gap);
  EXPECT_TRUE(without_viewers);

  const auto first = read<cloud::TopGiftersPage>(standins, "/v1/metrics/lives/" + kFirst + "/top-gifters");
  ASSERT_TRUE(first.next_cursor.has_value());
  const auto second = read<cloud::TopGiftersPage>(
      standins, "/v1/metrics/lives/" + kFirst + "/top-gifters?cursor=" + *first.next_cursor);
  // Ranks run on across pages and do not restart: if the first page ends at rank 5, the second
  // begins at 6.
  EXPECT_EQ(second.items.front().rank, first.items.back().rank + 1);
  std::set<std::string> kinds;
  for (const auto& row : first.items) {
    const std::string own = standins.cloud_url() + "/v1/media/avatars/";
    kinds.insert(row.avatar_url.starts_with(own + "default") ? "default"
                 : row.avatar_url.starts_with(own)           ? "own"
                                                             : "foreign");
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"default", "own", "foreign"}));

  read<cloud::LiveGamesResponse>(standins, "/v1/metrics/lives/" + kFirst + "/games");
  EXPECT_FALSE(read<cloud::GamesTotalsResponse>(standins, "/v1/metrics/games").items.empty());
  // The ids are asked in the order third, first, second, so finding kThird at index 0 shows that
  // the answer keeps the order of the request and does not sort by id.
  const auto lives =
      read<cloud::CompareLivesResponse>(standins, "/v1/metrics/compare?kind=lives&live_ids=" + kThird + "," + kFirst +
                                                      "," + kSecond + "&include_minutes=true");
  ASSERT_EQ(lives.items.size(), 3u);
  EXPECT_EQ(lives.items[0].live_id, kThird);
  EXPECT_TRUE(lives.items[0].viewers_avg.has_value());
  ASSERT_TRUE(lives.items[0].minutes.has_value());
  EXPECT_FALSE(lives.items[0].minutes->empty());
  const auto games = read<cloud::CompareGamesResponse>(
      standins, std::string("/v1/metrics/compare?kind=games&game_ids=") + kDemoGameId + "," + kDemoRobloxGameId +
                    "&observer=exclude&to=2026-12-01T00:00:00.000Z");
  EXPECT_EQ(games.items.size(), 2u);
  EXPECT_EQ(games.observer, cloud::ObserverFilter::Exclude);
  EXPECT_EQ(games.to, "2026-12-01T00:00:00.000Z");

  // Sent without a token: avatars have to load without a session.
  const Exchange avatar =
      send(standins.cloud_url(), {"GET", "/v1/media/avatars/" + std::string(32, 'a') + ".png", {}, {}, {}});
  EXPECT_EQ(avatar.status, 200u);
  EXPECT_EQ(avatar.header("Content-Type"), "image/png");
}

TEST(MetricsStandin, LiveNowFollowsTheLiveBeingUploaded) {
  const SignedInStandins standins;
  EXPECT_FALSE(read<cloud::LiveNow>(standins, "/v1/metrics/live-now").active);
  const std::string live = "0190a8b2-0000-7000-8000-0000000000d1";
  // Posts one gzip batch for the same live each time; only the batch id and the final flag differ.
  // The 202 is checked here, so a refused upload shows up before the live-now checks that depend
  // on it.
  const auto upload = [&](const std::string& batch, bool final) {
    const Exchange sent = standins.with_session({"POST",
                                                 "/v1/ingest/batches",
                                                 gzip(batch_document(batch, live, final).dump()),
                                                 {},
                                                 {{"Content-Encoding", "gzip"}}});
    EXPECT_EQ(sent.status, 202u);
  };
  upload("b-1", false);
  const auto running = read<cloud::LiveNow>(standins, "/v1/metrics/live-now");
  EXPECT_TRUE(running.active);
  ASSERT_TRUE(running.live.has_value());
  EXPECT_EQ(running.live->live_id, live);
  ASSERT_TRUE(running.counters.has_value());
  EXPECT_GT(running.counters->gifts, 0u);
  // The batch marked final ends the live, so the same view that was active after "b-1" must be
  // inactive again.
  upload("b-2", true);
  EXPECT_FALSE(read<cloud::LiveNow>(standins, "/v1/metrics/live-now").active);
}

TEST(MetricsStandin, ExportsBeginWithTheByteOrderMark) {
  const SignedInStandins standins;
  for (const std::string& target :
       std::vector<std::string>{"/v1/metrics/export.csv?dataset=lives", "/v1/metrics/export.csv?dataset=games",
                                "/v1/metrics/lives/" + kFirst + "/export.csv?dataset=summary",
                                "/v1/metrics/lives/" + kFirst + "/export.csv?dataset=minutes",
                                "/v1/metrics/lives/" + kFirst + "/export.csv?dataset=top_gifters",
                                "/v1/metrics/lives/" + kFirst + "/export.csv?dataset=games"}) {
    const Exchange got = standins.with_session({"GET", target, {}, {}, {}});
    EXPECT_EQ(got.status, 200u) << target;
    EXPECT_TRUE(got.body.starts_with("\xEF\xBB\xBF")) << target;
    // The mark fills bytes 0 to 2, so a line break at 3 would mean an empty first line.
    EXPECT_GT(got.body.find('\n'), 3u) << target;
  }
  // The minutes dataset is exported for a single live, as in the list above; asked across all
  // lives it is refused with 422.
  EXPECT_EQ(standins.with_session({"GET", "/v1/metrics/export.csv?dataset=minutes", {}, {}, {}}).status, 422u);
  EXPECT_EQ(standins.with_session({"GET", "/v1/metrics/lives/" + kFirst, {}, {}, {}}).status, 200u);
  EXPECT_EQ(send(standins.cloud_url(), {"GET", "/v1/metrics/lives", {}, "forged", {}}).status, 401u);
}

}  // namespace
}  // namespace metrics_standin_test
}  // namespace qv::testing::standins
