// qv/voice_chat/settings.cpp - the audience rule and the normalisation of a read Wire.
#include "qv/voice_chat/settings.hpp"

#include <array>
#include <utility>

namespace qv::voice_chat {
namespace {

// Settles the audience of a Wire that was just read: a given role list is put in a fixed order,
// and the old switches matter only when that list is empty.
constexpr std::size_t kRoleCount = 5;

}  // namespace

std::vector<AudienceRole> audience_from_legacy_flags(std::span<const AudienceRole> audience,
                                                     const LegacyAudience& legacy) {
  using enum AudienceRole;
  if (!audience.empty()) {
    // Indexing by role drops duplicates and sorts by enum value; a role of kRoleCount or above
    // would fall outside the array.
    std::array<bool, kRoleCount> present{};
    for (const AudienceRole role : audience) present[static_cast<std::size_t>(role)] = true;
    std::vector<AudienceRole> roles;
    for (std::size_t i = 0; i < kRoleCount; ++i) {
      if (present[i]) roles.push_back(static_cast<AudienceRole>(i));
    }
    return roles;
  }
  // The narrowest switch wins: moderators and followers both set give Moderator alone.
  if (legacy.only_moderators) return {Moderator};
  if (legacy.only_subscribers) return {Subscriber, Moderator};
  if (legacy.only_followers) return {Follower, Subscriber, Moderator};
  return {};
}

Wire Wire::normalize(Wire read, const LegacyAudience& legacy) {
  read.audience = audience_from_legacy_flags(read.audience, legacy);
  return read;
}

}  // namespace qv::voice_chat
