// capture/ownership/regional_gifts.hpp - the regional gift catalogue uploads of a capture session.
//
// The cloud collects each region's gift catalogue as agents see it in lives. A user uploads a
// region's catalogue at most once every 6 hours, and while any region was uploaded by that user
// within the last 6 hours no catalogue is fetched at all. "Recent" means the stored time reads as
// RFC 3339 and is less than 6 hours before now by the wall clock; a time ahead of the clock counts
// as recent, a missing or unreadable one does not.
//
// Log records: "capture.gifts.store_failed" (warning; error) for a failed read or record,
// "capture.gifts.upload_failed" (warning; error) for a failed upload, "capture.gifts.uploaded"
// (info; region, gifts) for a successful one.
//
// Lives on: the capture session's gift task (free functions; every failure is logged and swallowed).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "capture/ownership/verifier_parts.hpp"
#include "qv/tiktok_capture/browser/gift_catalogue.hpp"

namespace qv::app::capture {

inline constexpr std::int64_t kGiftUploadIntervalMs = 21'600'000;

// True when `uploaded_at` is recent at `now_ms` (see above); nothing counts as not recent.
[[nodiscard]] bool gift_upload_recent(const std::optional<std::string>& uploaded_at, std::int64_t now_ms);

// True when a catalogue upload is due: somebody is signed in, their store could be read, and none
// of their regions was uploaded recently.
[[nodiscard]] boost::asio::awaitable<bool> gift_upload_due(VerifierParts parts);

// Sends the catalogue unless nobody is signed in or its region was uploaded recently, and records
// a successful upload.
[[nodiscard]] boost::asio::awaitable<void> upload_gift_catalogue(VerifierParts parts,
                                                                 tiktok_capture::RegionalGiftCatalogue catalogue);

}  // namespace qv::app::capture
