// qv/tiktok_capture/browser/gift_catalogue.hpp - the live room's regional gift list, read through the page.
//
// `fetch_gift_catalogue` fetches "/webcast/gift/list/" of the webcast origin from inside the page
// (30 s, body at most 10 MiB, measured in the page) and reads it with `read_gift_list`: the
// room's region from "data.strategy_data.rsp_for_strategy" (itself JSON) and up to 1000 valid,
// distinct gifts in answer order; entries that break a rule are skipped. Each failure is one
// warning: "capture.gifts.fetch_failed" (code), "capture.gifts.too_large",
// "capture.gifts.unreadable" (status); success logs "capture.gifts.read" (region, gifts).
//
// Lives on: any task (plain values; the fetch uses the page session's client).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/tiktok_capture/browser/page_fetch.hpp"
#include "qv/tiktok_capture/browser/page_session.hpp"

namespace qv::tiktok_capture {

inline constexpr std::size_t kGiftListMaxBytes = 10 * 1024 * 1024;
inline constexpr std::size_t kMaxRegionalGifts = 1000;
inline constexpr std::int64_t kGiftListTimeoutMs = 30'000;

struct RegionalGift {
  std::string gift_id;  // 1 to 20 ASCII digits
  std::string name;     // trimmed, 1 to 100 characters
  std::int64_t diamonds = 0;
  std::optional<std::string> image_url;  // "https://", at most 2048 bytes
  friend bool operator==(const RegionalGift&, const RegionalGift&) = default;
};

struct RegionalGiftCatalogue {
  std::string region;  // two upper-case ASCII letters
  std::string room_id;
  std::vector<RegionalGift> gifts;
  friend bool operator==(const RegionalGiftCatalogue&, const RegionalGiftCatalogue&) = default;
};

enum class GiftListFailure : std::uint8_t { TooLarge, Unreadable };

// "<origin>/webcast/gift/list/?aid=1988&...&room_id=<room_id>"; the room id is 1 to 20 digits.
[[nodiscard]] std::string gift_list_url(std::string_view webcast_origin, std::string_view room_id);

[[nodiscard]] std::expected<RegionalGiftCatalogue, GiftListFailure> read_gift_list(const FetchResponse& response,
                                                                                   std::string room_id);

// Nothing when the fetch fails or the answer is too large or unreadable (each logged).
[[nodiscard]] boost::asio::awaitable<std::optional<RegionalGiftCatalogue>> fetch_gift_catalogue(
    const PageSession& page, std::string webcast_origin, std::string room_id);

}  // namespace qv::tiktok_capture
