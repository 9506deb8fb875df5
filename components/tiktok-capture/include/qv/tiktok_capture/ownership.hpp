// qv/tiktok_capture/ownership.hpp - the signed-in TikTok account and the outcome of the ownership check.
//
// A capture session keeps the account it found signed in in its browser and the record of how
// the account's ownership was decided; both are shown in the capture status.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qv/json/shape.hpp"

namespace qv::tiktok_capture {

struct TikTokAccount {
  std::string user_id;    // 1 to 20 ASCII digits
  std::string unique_id;  // the handle
  std::string nickname;   // trimmed, not empty

  friend bool operator==(const TikTokAccount&, const TikTokAccount&) = default;
};

// Values are only ever appended.
enum class OwnershipResult : std::uint8_t { Verified, VerifiedCached, ManualUnverified, Mismatch, Taken, Unavailable };

// "verified", "verified_cached", "manual_unverified", "mismatch", "taken", "unavailable".
[[nodiscard]] std::string_view as_str(OwnershipResult result) noexcept;

constexpr auto json_shape(std::type_identity<OwnershipResult>) {
  return json::enumeration<OwnershipResult>({{"verified", OwnershipResult::Verified},
                                             {"verified_cached", OwnershipResult::VerifiedCached},
                                             {"manual_unverified", OwnershipResult::ManualUnverified},
                                             {"mismatch", OwnershipResult::Mismatch},
                                             {"taken", OwnershipResult::Taken},
                                             {"unavailable", OwnershipResult::Unavailable}});
}

struct OwnershipRecord {
  OwnershipResult result = OwnershipResult::Unavailable;
  std::optional<std::string> unique_id;            // the accepted handle
  std::optional<std::string> linked_unique_id;     // the linked handle, on a mismatch
  std::optional<std::string> presented_unique_id;  // the signed-in handle, on a mismatch

  friend bool operator==(const OwnershipRecord&, const OwnershipRecord&) = default;
};

}  // namespace qv::tiktok_capture
