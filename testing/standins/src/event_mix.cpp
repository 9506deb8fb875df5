// standins/event_mix.cpp - the stand-in live's flow of comments, likes, joins, follows, gifts and viewers.
#include "event_mix.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::testing::standins {
namespace {

// Each tick turns draws from one seeded generator into a batch of encoded webcast messages. The
// constructor builds a fixed cast of viewers, next_batch decides by chance which events occur, and
// add_streak_step carries gift streaks over from one tick to the next. Messages take their ids
// from one shared counter, so ids rise in the order the messages are built. Adding, removing or
// reordering a draw changes everything that follows for the same seed.
constexpr std::array<std::string_view, 12> kNames = {"lucia", "mateo", "sofia", "hugo", "martina", "leo",
                                                     "valeria", "daniel", "paula", "alvaro", "julia", "marco"};
constexpr std::array<std::string_view, 12> kComments = {
    "hola!!",          "qué tal el directo?", "saludos desde Sevilla", "jajaja",     "vamos!!!",
    "buenísimo",       "primera vez aquí",    "❤️❤️❤️",               "gg",         "otra partida!",
    "cómo se llama el juego?", "te sigo desde hace un año"};

struct GiftKind {
  std::int64_t id;
  std::string_view name;
  std::int32_t diamonds;
  bool streakable;
};

constexpr GiftKind kRose{5655, "Rose", 1, true};
constexpr GiftKind kFinger{5487, "Finger Heart", 5, true};
constexpr GiftKind kGalaxy{11046, "Galaxy", 1000, false};

webcast::GiftFields gift_fields(const GiftKind& kind) {
  return webcast::GiftFields{.id = kind.id,
                             .type = kind.streakable ? 1 : 0,
                             .diamond_count = kind.diamonds,
                             .name = std::string(kind.name),
                             .image = {},
                             .icon = {}};
}

}  // namespace

EventMix::EventMix(std::int64_t room_id, std::uint64_t seed) : room_id_(room_id), random_(seed) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    webcast::UserFields user;
    // Ids run from 6900000000 to 6900000011, past the range of 32 bits, hence the 64-bit
    // arithmetic.
    user.id = 6'900'000'000 + static_cast<std::int64_t>(i);
    // The suffix makes usernames "lucia_10" to "marco_21", while the nickname is the bare name.
    user.username = std::string(kNames[i]) + "_" + std::to_string(10 + i);
    user.nickname = std::string(kNames[i]);
    // Plain ASCII arithmetic: "lucia" becomes "Lucia". It needs each name in kNames to start with
    // a lowercase a-z letter.
    user.nickname[0] = static_cast<char>(user.nickname[0] - 'a' + 'A');
    viewers_list_.push_back(std::move(user));
  }
}

webcast::CommonFields EventMix::next_base() { return {.message_id = next_message_id_++, .room_id = room_id_, .display_key = {}}; }

// The modulo keeps any index in range; the list must not be empty, which the constructor ensures.
const webcast::UserFields& EventMix::viewer(std::size_t index) const { return viewers_list_[index % viewers_list_.size()]; }

void EventMix::add_streak_step(std::vector<webcast::BatchMessage>& batch) {
  // A streak starts when none is open, or with a chance of one in four while one is open, so at
  // most two exist. This comes before the reference below is taken, because push_back may move the
  // elements.
  if (streaks_.empty() || (streaks_.size() < 2 && random_() % 4 == 0)) {
    streaks_.push_back({static_cast<std::size_t>(random_() % viewers_list_.size()), next_group_id_++, 0,
                        static_cast<std::int32_t>(3 + random_() % 8)});
  }
  // The oldest streak alone advances; a second one waits with sent at 0 until the first closes.
  Streak& streak = streaks_.front();
  ++streak.sent;
  // Tying the gift to the group id keeps it the same for the whole streak: groups 3, 6 and 9 are
  // Finger Hearts, the others Roses.
  const GiftKind& kind = streak.group_id % 3 == 0 ? kFinger : kRose;
  const bool last = streak.sent >= streak.length;
  batch.push_back({"WebcastGiftMessage",
                   webcast::gift_message({.base = next_base(),
                                          .gift_id = kind.id,
                                          .repeat_count = streak.sent,
                                          .user = viewer(streak.viewer),
                                          .repeat_end = last ? 1 : 0,
                                          .group_id = streak.group_id,
                                          .gift = gift_fields(kind)})});
  // The erase comes last because it ends the life of the streak referred to above.
  if (last) streaks_.erase(streaks_.begin());
}

std::vector<webcast::BatchMessage> EventMix::next_batch() {
  std::vector<webcast::BatchMessage> batch;
  const auto someone = [this] { return static_cast<std::size_t>(random_() % viewers_list_.size()); };
  const std::uint64_t comments = random_() % 3;
  for (std::uint64_t i = 0; i < comments; ++i) {
    batch.push_back({"WebcastChatMessage",
                     webcast::chat_message({.base = next_base(),
                                            .user = viewer(someone()),
                                            .content = std::string(kComments[random_() % kComments.size()])})});
  }
  if (random_() % 2 == 0) {
    const auto count = static_cast<std::int32_t>(1 + random_() % 15);
    // The total is raised first so that the message includes its own likes: 20 before and a count
    // of 7 gives 27.
    likes_total_ += count;
    batch.push_back({"WebcastLikeMessage", webcast::like_message({.base = next_base(),
                                                                  .count = count,
                                                                  .total = likes_total_,
                                                                  .user = viewer(someone())})});
  }
  if (random_() % 3 == 0) {
    batch.push_back({"WebcastMemberMessage",
                     webcast::member_message({.base = next_base(), .user = viewer(someone()), .value = 1})});
  }
  if (random_() % 8 == 0) {
    batch.push_back({"WebcastSocialMessage",
                     webcast::social_message({.base = next_base(), .user = viewer(someone()), .value = 1})});
  }
  if (random_() % 20 == 0) {
    batch.push_back({"WebcastSocialMessage",
                     webcast::social_message({.base = next_base(), .user = viewer(someone()), .value = 3})});
  }
  if (random_() % 2 == 0) add_streak_step(batch);
  // A Galaxy is complete in one message and bypasses streaks_. Its group_id 0 cannot meet a
  // streak's, since those start at 1.
  if (random_() % 40 == 0) {
    batch.push_back({"WebcastGiftMessage", webcast::gift_message({.base = next_base(),
                                                                  .gift_id = kGalaxy.id,
                                                                  .repeat_count = 1,
                                                                  .user = viewer(someone()),
                                                                  .repeat_end = 1,
                                                                  .group_id = 0,
                                                                  .gift = gift_fields(kGalaxy)})});
  }
  if (random_() % 4 == 0) {
    // Each change lies between -2 and +4, so 40 becomes 38 to 44, and the floor is 5. The cast to
    // a signed type comes before the subtraction, which would otherwise wrap for draws of 0 and 1.
    viewers_ = std::max<std::int64_t>(5, viewers_ + static_cast<std::int64_t>(random_() % 7) - 2);
    batch.push_back({"WebcastRoomUserSeqMessage",
                     webcast::viewers_message({.base = next_base(), .total = viewers_, .total_user = viewers_ * 3})});
  }
  // The batch can be empty when every draw misses.
  return batch;
}

// The JSON is joined by hand without escaping, so gift names must not contain quotes or
// backslashes.
std::string EventMix::gift_list_json() {
  std::string gifts;
  for (const GiftKind* kind : {&kRose, &kFinger, &kGalaxy}) {
    if (!gifts.empty()) gifts += ",";
    gifts += R"({"id":)" + std::to_string(kind->id) + R"(,"name":")" + std::string(kind->name) +
             R"(","diamond_count":)" + std::to_string(kind->diamonds) + "}";
  }
  return R"({"status_code":0,"data":{"strategy_data":{"rsp_for_strategy":"{\"room_region\":\"ES\"}"},"gifts":[)" +
         gifts + "]}}";
}

}  // namespace qv::testing::standins
