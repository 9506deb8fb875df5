// standins/event_mix.hpp - a steady, realistic flow of a live's events as webcast frames.
//
// Each `next_batch` call is one tick of the live (the stand-in pushes one every few hundred
// milliseconds): a few comments, likes and joins, now and then a follow or a share, the viewer
// count drifting up and down, and gifts, some single (a Galaxy) and some in streaks (Roses sent
// 1, 2, ... n times by one viewer, the last message closing the streak). The flow is drawn from a
// seeded generator, so the same seed gives the same live.
//
// Lives on: the thread that owns it (plain state, not shared).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qv/testing/webcast_encoder.hpp"

namespace qv::testing::standins {

class EventMix {
 public:
  EventMix(std::int64_t room_id, std::uint64_t seed);

  // The messages of the next tick.
  [[nodiscard]] std::vector<webcast::BatchMessage> next_batch();

  // The gift list the live's room answers ("/webcast/gift/list/"), with the gifts the mix sends.
  [[nodiscard]] static std::string gift_list_json();

 private:
  struct Streak {
    std::size_t viewer = 0;
    std::int64_t group_id = 0;
    std::int32_t sent = 0;
    std::int32_t length = 0;
  };

  [[nodiscard]] webcast::CommonFields next_base();
  [[nodiscard]] const webcast::UserFields& viewer(std::size_t index) const;
  void add_streak_step(std::vector<webcast::BatchMessage>& batch);

  std::int64_t room_id_;
  std::mt19937_64 random_;
  std::int64_t next_message_id_ = 1;
  std::int64_t next_group_id_ = 1;
  std::int64_t viewers_ = 40;
  std::int64_t likes_total_ = 0;
  std::vector<webcast::UserFields> viewers_list_;
  std::vector<Streak> streaks_;
};

}  // namespace qv::testing::standins
