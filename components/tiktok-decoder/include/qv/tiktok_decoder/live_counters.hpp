// qv/tiktok_decoder/live_counters.hpp - the eight running counters of one live.
//
// Folded from every published LiveEvent: gifts add their diamonds and unit count, likes their
// count (not the service's running total), comments, follows, shares and subscriptions add one,
// a viewers event replaces the viewer count, joins and test events change nothing. Diamonds, gifts
// and likes saturate at the largest 64-bit value instead of wrapping.
//
// Lives on: the owner of the counters (a plain value).
#pragma once

#include <cstdint>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::tiktok_decoder {

struct LiveCounters {
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::uint64_t likes = 0;
  std::uint64_t comments = 0;
  std::uint64_t viewers = 0;
  std::uint64_t follows = 0;
  std::uint64_t shares = 0;
  std::uint64_t subscribes = 0;

  void apply(const LiveEvent& event) noexcept;

  friend bool operator==(const LiveCounters&, const LiveCounters&) = default;
};

constexpr auto json_shape(std::type_identity<LiveCounters>) {
  return json::record<LiveCounters>(
      "LiveCounters", json::field("diamonds", &LiveCounters::diamonds), json::field("gifts", &LiveCounters::gifts),
      json::field("likes", &LiveCounters::likes), json::field("comments", &LiveCounters::comments),
      json::field("viewers", &LiveCounters::viewers), json::field("follows", &LiveCounters::follows),
      json::field("shares", &LiveCounters::shares), json::field("subscribes", &LiveCounters::subscribes));
}

}  // namespace qv::tiktok_decoder
