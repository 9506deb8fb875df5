// standins/metrics_seed.cpp - the formulas behind the demo user's lives.
#include "metrics_seed.hpp"

#include <fmt/format.h>

#include <ctime>

#include "games_standin.hpp"

namespace qv::testing::standins {
namespace {

// Generates the lives by arithmetic on the live's number, the minute and the gifter's rank, with
// no clock or random source. Each live gets its minute rows, gifter ranking and games at once,
// while duration and totals are recomputed from the minute rows whenever they are asked for. The
// gifter figures have their own formula and are not derived from the minutes.
constexpr int kLives = 6;
constexpr int kGifters = 12;
// Indexed by live number minus one. The 600 must stay fifth, because `kMarathonLiveId` ends in
// 505, the id formed for live 5.
constexpr int kMinutes[kLives] = {95, 120, 60, 45, 600, 30};

// "2026-11-<day>T19:00:00.000Z" plus `minutes`.
std::string instant(int day, int minutes) {
  // Months count from 0, so 10 is November. Minutes may pass 59 because `timegm` normalises them:
  // day 13 plus 600 minutes becomes 05:00 on day 14.
  std::tm start{};
  start.tm_year = 2026 - 1900;
  start.tm_mon = 10;
  start.tm_mday = day;
  start.tm_hour = 19;
  start.tm_min = minutes;
  const std::time_t at = timegm(&start);
  std::tm utc{};
  gmtime_r(&at, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:00.000Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min);
}

json minute_rows(int live, int day, int count) {
  json rows = json::array();
  for (int m = 0; m < count; ++m) {
    if (m % 17 == 5) continue;  // a gap: the cloud has no row for that minute
    const std::uint64_t gifts = m % 4 == 0 ? 2 : 0;
    // For live 1 at minute 8: viewers 40 + 15 + 10 + 1 = 66, likes 20 + 30 = 50, and 2 gifts worth
    // 6 each make 12 diamonds.
    json row = {{"minute_ts", instant(day, m)},
                {"offset_min", m},
                {"viewers", 40 + (m * 7) % 41 + live * 10 + m / 6},
                {"likes", 20 + (m * 13) % 37},
                {"comments", 3 + m % 7},
                {"joins", 1 + m % 5},
                {"gifts", gifts},
                {"diamonds", gifts * (5 + live)}};
    // Minutes 11, 34, 57 and so on have a row without a viewer figure, so readers must check the
    // type before using it.
    if (m % 23 == 11) row["viewers"] = nullptr;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string hash_of(int live, int rank) { return fmt::format("{:016x}{:016x}", 0xa11ce000 + live, 0xb0b000 + rank); }

// Ranks 2, 6 and 10 get a foreign avatar, ranks 4, 8 and 12 the default, and the other six their
// own. Diamonds fall with rank: in live 1 from 12 × 31 = 372 down to 31.
json gifter_rows(int live, const std::string& avatar_base) {
  json rows = json::array();
  for (int rank = 1; rank <= kGifters; ++rank) {
    std::string avatar = avatar_base + "/v1/media/avatars/" + hash_of(live, rank) + ".png";
    if (rank % 4 == 2) avatar = fmt::format("https://p16-sign.tiktokcdn.example/avatar/{}-{}.jpeg", live, rank);
    if (rank % 4 == 0) avatar = avatar_base + "/v1/media/avatars/default.png";
    rows.push_back({{"rank", rank},
                    {"viewer_id", fmt::format("70{:02}{:04}", live, rank)},
                    {"unique_id", fmt::format("fan_{}_{}", live, rank)},
                    {"nickname", fmt::format("Fan {} · {}", rank, live)},
                    {"avatar_url", avatar},
                    {"diamonds", (kGifters + 1 - rank) * (30 + live)},
                    {"gifts", (kGifters + 1 - rank) * 2}});
  }
  return rows;
}

// Lives 1 and 4 have two games, 2 and 5 one, 3 and 6 none. The shares add up to less than 1, so
// part of the diamonds belongs to no listed game.
std::vector<SeededGame> games_of(int live) {
  const SeededGame demo{kDemoGameId, kDemoGameName, "web", 0.0};
  const SeededGame roblox{kDemoRobloxGameId, "Obby de la demo", "roblox", 0.0};
  switch (live % 3) {
    case 1:
      return {{demo.game_id, demo.name, demo.platform, 0.625}, {roblox.game_id, roblox.name, roblox.platform, 0.25}};
    case 2: return {{demo.game_id, demo.name, demo.platform, 0.5}};
    default: return {};
  }
}

std::uint64_t sum(const json& rows, const char* key) {
  std::uint64_t total = 0;
  for (const json& row : rows) {
    // Skips null figures; the key itself must be present in each row.
    if (row[key].is_number_integer()) total += row[key].get<std::uint64_t>();
  }
  return total;
}

}  // namespace

std::uint64_t SeededLive::duration_s() const {
  // Uses the last row's offset, not the number of rows, so gaps inside the live still count: a
  // last offset of 94 gives 95 minutes, 5700 seconds. The final minute must not itself be a gap,
  // or the duration comes out shorter than the length in `kMinutes`.
  return minutes.empty() ? 0 : (minutes.back()["offset_min"].get<std::uint64_t>() + 1) * 60;
}

std::uint64_t SeededLive::diamonds() const { return sum(minutes, "diamonds"); }
std::uint64_t SeededLive::gifts() const { return sum(minutes, "gifts"); }

json SeededLive::totals() const {
  std::uint64_t peak = 0;
  for (const json& row : minutes) {
    if (row["viewers"].is_number_integer()) peak = std::max(peak, row["viewers"].get<std::uint64_t>());
  }
  // These three figures follow the length in whole minutes: 95 gives 9 follows, 6 shares and 2
  // subscribes.
  const std::uint64_t span = duration_s() / 60;
  return {{"diamonds", diamonds()},         {"gifts", gifts()},
          {"likes", sum(minutes, "likes")}, {"comments", sum(minutes, "comments")},
          {"follows", span / 10},           {"shares", span / 15},
          {"subscribes", span / 40},        {"viewers_peak", peak}};
}

std::vector<SeededLive> seeded_lives(const std::string& avatar_base) {
  std::vector<SeededLive> lives;
  for (int i = 1; i <= kLives; ++i) {
    // Runs from day 25 for live 1 down to day 10 for live 6.
    const int day = 28 - 3 * i;  // newest first
    SeededLive live;
    live.live_id = fmt::format("0190a8b2-d3e0-7000-8000-0000000005{:02}", i);
    live.started_at = instant(day, 0);
    live.ended_at = instant(day, kMinutes[i - 1]);
    live.status = i == 3 ? "interrupted" : "ended";
    live.observer = i == 4;
    live.minutes = minute_rows(i, day, kMinutes[i - 1]);
    live.gifters = gifter_rows(i, avatar_base);
    live.games = games_of(i);
    lives.push_back(std::move(live));
  }
  return lives;
}

}  // namespace qv::testing::standins
