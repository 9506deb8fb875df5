// qv/tiktok_decoder/live_counters.cpp - folding one event into the live's counters.
#include "qv/tiktok_decoder/live_counters.hpp"

#include <limits>

namespace qv::tiktok_decoder {
namespace {

// Folds events into running totals for one live. Test events change nothing. Amounts carried by an
// event (diamonds, gifts, likes) are added with a stop at the largest 64-bit value, while
// comments, follows, shares and subscriptions go up by one.
void add_saturating(std::uint64_t& counter, std::uint64_t amount) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Comparing with the space left avoids a sum that wraps: with 5 left, an amount of 9 gives kMax.
  counter = amount > kMax - counter ? kMax : counter + amount;
}

}  // namespace

void LiveCounters::apply(const LiveEvent& event) noexcept {
  if (event.test) {
    return;
  }
  switch (event.type) {
    case EventKind::Gift:
      if (event.gift) {
        add_saturating(diamonds, event.gift->diamonds_total);
        add_saturating(gifts, event.gift->count);
      }
      return;
    case EventKind::Comment:
      ++comments;
      return;
    case EventKind::Like:
      if (event.like) {
        add_saturating(likes, event.like->count);
      }
      return;
    case EventKind::Follow:
      ++follows;
      return;
    case EventKind::Share:
      ++shares;
      return;
    case EventKind::Subscribe:
      ++subscribes;
      return;
    case EventKind::Join:
      return;
    case EventKind::Viewers:
      if (event.viewers) {
        // A reading, not an amount: it replaces the previous one.
        viewers = event.viewers->current;
      }
      return;
  }
}

}  // namespace qv::tiktok_decoder
