// qv/tiktok_capture/ownership.cpp - names of ownership results.
#include "qv/tiktok_capture/ownership.hpp"

namespace qv::tiktok_capture {

// Gives each ownership result a fixed lower-case name, as a view of a string literal that never
// expires. A value outside the enumerators falls through the switch and reads "unknown".
std::string_view as_str(OwnershipResult result) noexcept {
  switch (result) {
    case OwnershipResult::Verified:
      return "verified";
    case OwnershipResult::VerifiedCached:
      return "verified_cached";
    case OwnershipResult::ManualUnverified:
      return "manual_unverified";
    case OwnershipResult::Mismatch:
      return "mismatch";
    case OwnershipResult::Taken:
      return "taken";
    case OwnershipResult::Unavailable:
      return "unavailable";
  }
  return "unknown";
}

}  // namespace qv::tiktok_capture
