// standins/metrics_seed.hpp - the demo user's past lives as the stand-in cloud's metrics know them.
//
// Six lives of "rosa.demo", newest first, made by formula so every run sees the same figures:
// minute series with gaps (and minutes without a viewer figure), a gifter ranking with avatars of
// the cloud, of the CDN's default and of foreign hosts, and the games played in each. The fifth,
// a 600-minute marathon, is the one whose minute export is 200 MB. Totals, averages and rates are
// computed from the minutes as the cloud would.
//
// Lives on: any thread (immutable values).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "route_kit.hpp"

namespace qv::testing::standins {

inline constexpr const char* kMarathonLiveId = "0190a8b2-d3e0-7000-8000-000000000505";
inline constexpr std::uint64_t kMarathonExportBytes = 200ULL * 1024 * 1024;

struct SeededGame {
  std::string game_id;
  std::string name;
  std::string platform;
  double share = 0.0;  // of the live's diamonds
};

struct SeededLive {
  std::string live_id;
  std::string started_at;
  std::string ended_at;
  std::string status;
  bool observer = false;
  json minutes;  // MinuteRow records, in order, with gaps
  json gifters;  // TopGifter records, by rank
  std::vector<SeededGame> games;

  [[nodiscard]] std::uint64_t duration_s() const;
  [[nodiscard]] json totals() const;
  [[nodiscard]] std::uint64_t diamonds() const;
  [[nodiscard]] std::uint64_t gifts() const;
};

// `avatar_base` is the stand-in's own origin, whose avatars the agent keeps.
[[nodiscard]] std::vector<SeededLive> seeded_lives(const std::string& avatar_base);

}  // namespace qv::testing::standins
