// capture/ownership/regional_gifts.cpp - the due check and the upload of one region's catalogue.
#include "capture/ownership/regional_gifts.hpp"

#include <string>
#include <utility>

#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "capture/ownership/gift_uploads.hpp"
#include "platform/cloud/tiktok_api.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::capture {
namespace {

namespace cloud = platform::cloud;

constexpr log::Target kLog{"capture"};

cloud::RegionalGiftsRequest upload_body(tiktok_capture::RegionalGiftCatalogue catalogue) {
  cloud::RegionalGiftsRequest body;
  body.region = std::move(catalogue.region);
  body.room_id = std::move(catalogue.room_id);
  body.gifts.reserve(catalogue.gifts.size());
  for (tiktok_capture::RegionalGift& gift : catalogue.gifts) {
    body.gifts.push_back(cloud::RegionalGift{std::move(gift.gift_id), std::move(gift.name), gift.diamonds,
                                             std::move(gift.image_url)});
  }
  return body;
}

}  // namespace

bool gift_upload_recent(const std::optional<std::string>& uploaded_at, std::int64_t now_ms) {
  if (!uploaded_at) return false;
  const auto at = text::parse_rfc3339_ms(*uploaded_at);
  if (!at) return false;
  return now_ms - *at < kGiftUploadIntervalMs;
}

boost::asio::awaitable<bool> gift_upload_due(VerifierParts parts) {
  std::optional<std::string> user = parts.signed_in_user();
  if (!user) co_return false;
  const auto latest = co_await latest_gift_upload(parts.database, std::move(*user));
  if (!latest) {
    kLog.warn("capture.gifts.store_failed", {{"error", latest.error().message()}});
    co_return false;
  }
  co_return !gift_upload_recent(*latest, parts.clock->now_ms());
}

boost::asio::awaitable<void> upload_gift_catalogue(VerifierParts parts,
                                                   tiktok_capture::RegionalGiftCatalogue catalogue) {
  std::optional<std::string> user = parts.signed_in_user();
  if (!user) co_return;
  const auto last = co_await region_gift_upload(parts.database, *user, catalogue.region);
  if (!last) {
    kLog.warn("capture.gifts.store_failed", {{"error", last.error().message()}});
    co_return;
  }
  if (gift_upload_recent(*last, parts.clock->now_ms())) co_return;

  std::string region = catalogue.region;
  const std::size_t gifts = catalogue.gifts.size();
  platform::http::ApiClient api = parts.api;
  auto send = [api, body = upload_body(std::move(catalogue))](std::string token) {
    return cloud::upload_regional_gifts(api, std::move(token), body);
  };
  const auto sent = co_await auth::authed_request(parts.tokens, std::move(send));
  if (!sent) {
    kLog.warn("capture.gifts.upload_failed", {{"error", auth::error_text(sent.error())}});
    co_return;
  }
  kLog.info("capture.gifts.uploaded", {{"region", region}, {"gifts", gifts}});

  const auto recorded = co_await record_gift_upload(parts.database, std::move(*user), std::move(region),
                                                    text::format_rfc3339_offset(parts.clock->now_ms()));
  if (!recorded) kLog.warn("capture.gifts.store_failed", {{"error", recorded.error().message()}});
}

}  // namespace qv::app::capture
