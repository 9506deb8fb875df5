// qv/tiktok_capture/browser/gift_catalogue.cpp - the gift list's rules and its fetch.
#include "qv/tiktok_capture/browser/gift_catalogue.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "qv/json/parse_value.hpp"
#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::tiktok_capture {
namespace {

namespace asio = boost::asio;

constexpr log::Target kLog{"capture"};
constexpr std::size_t kMaxNameScalars = 100;
constexpr std::size_t kMaxImageUrlBytes = 2048;
constexpr std::int64_t kMaxDiamonds = 100'000;

const json::Value* member(const json::Value& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

bool all_digits(std::string_view text, std::size_t max_length) {
  return !text.empty() && text.size() <= max_length &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool forbidden_in_name(char32_t c) {
  return c < 32 || (c >= 127 && c <= 159) || c == 173 || (c >= 8203 && c <= 8207) || (c >= 8234 && c <= 8238) ||
         (c >= 8288 && c <= 8292) || c == 65279;
}

std::optional<std::string> gift_id_of(const json::Value& id) {
  std::string text;
  if (id.is_string()) {
    text = id.get<std::string>();
  } else if (id.is_number_unsigned()) {
    text = std::to_string(id.get<std::uint64_t>());
  } else if (id.is_number_integer() && id.get<std::int64_t>() >= 0) {
    text = std::to_string(id.get<std::int64_t>());
  } else {
    return std::nullopt;
  }
  if (!all_digits(text, 20)) return std::nullopt;
  return text;
}

std::optional<std::string> name_of(const json::Value& name) {
  if (!name.is_string()) return std::nullopt;
  const std::string_view trimmed = text::trim(name.get_ref<const std::string&>());
  std::size_t count = 0;
  for (const char32_t c : text::code_points(trimmed)) {
    if (forbidden_in_name(c)) return std::nullopt;
    ++count;
  }
  if (count == 0 || count > kMaxNameScalars) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> image_of(const json::Value& gift) {
  const json::Value* image = member(gift, "image");
  const json::Value* urls = image == nullptr ? nullptr : member(*image, "url_list");
  if (urls == nullptr || !urls->is_array()) return std::nullopt;
  for (const json::Value& url : *urls) {
    if (!url.is_string()) continue;
    const std::string& text = url.get_ref<const std::string&>();
    if (text.size() <= 7 || !text.starts_with("https://")) continue;
    if (text.size() > kMaxImageUrlBytes) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<RegionalGift> gift_of(const json::Value& entry) {
  const json::Value* id = member(entry, "id");
  const json::Value* name = member(entry, "name");
  const json::Value* diamonds = member(entry, "diamond_count");
  if (id == nullptr || name == nullptr || diamonds == nullptr) return std::nullopt;
  auto gift_id = gift_id_of(*id);
  auto gift_name = name_of(*name);
  if (!gift_id || !gift_name || !diamonds->is_number_integer()) return std::nullopt;
  const std::int64_t price = diamonds->is_number_unsigned()
                                 ? static_cast<std::int64_t>(std::min<std::uint64_t>(diamonds->get<std::uint64_t>(),
                                                                                     kMaxDiamonds + 1))
                                 : diamonds->get<std::int64_t>();
  if (price < 0 || price > kMaxDiamonds) return std::nullopt;
  return RegionalGift{std::move(*gift_id), std::move(*gift_name), price, image_of(entry)};
}

std::optional<std::string> region_of(const json::Value& data) {
  const json::Value* strategy = member(data, "strategy_data");
  const json::Value* text = strategy == nullptr ? nullptr : member(*strategy, "rsp_for_strategy");
  if (text == nullptr || !text->is_string()) return std::nullopt;
  const json::Value inner = json::parse_value(text->get_ref<const std::string&>()).value_or(json::Value());
  const json::Value* region = member(inner, "room_region");
  if (region == nullptr || !region->is_string()) return std::nullopt;
  const std::string& code = region->get_ref<const std::string&>();
  if (code.size() != 2 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::nullopt;
  }
  return code;
}

}  // namespace

std::string gift_list_url(std::string_view webcast_origin, std::string_view room_id) {
  return std::string(webcast_origin) +
         "/webcast/gift/list/?aid=1988&app_language=en&app_name=tiktok_web&device_platform=web_pc"
         "&webcast_language=en&room_id=" +
         std::string(room_id);
}

std::expected<RegionalGiftCatalogue, GiftListFailure> read_gift_list(const FetchResponse& response,
                                                                     std::string room_id) {
  if (response.too_large || response.body.size() > kGiftListMaxBytes) return std::unexpected(GiftListFailure::TooLarge);
  if (response.status != 200) return std::unexpected(GiftListFailure::Unreadable);
  const auto parsed = json::parse_value(response.body);
  if (!parsed) return std::unexpected(GiftListFailure::Unreadable);
  const json::Value& body = *parsed;
  if (const json::Value* code = member(body, "status_code"); code != nullptr && code->is_number_integer()) {
    const bool zero = code->is_number_unsigned() ? code->get<std::uint64_t>() == 0 : code->get<std::int64_t>() == 0;
    if (!zero) return std::unexpected(GiftListFailure::Unreadable);
  }
  const json::Value* data = member(body, "data");
  if (data == nullptr) return std::unexpected(GiftListFailure::Unreadable);
  auto region = region_of(*data);
  const json::Value* entries = member(*data, "gifts");
  if (!region || entries == nullptr || !entries->is_array()) return std::unexpected(GiftListFailure::Unreadable);

  RegionalGiftCatalogue catalogue{std::move(*region), std::move(room_id), {}};
  std::set<std::string> seen;
  for (const json::Value& entry : *entries) {
    if (catalogue.gifts.size() >= kMaxRegionalGifts) break;
    auto gift = gift_of(entry);
    if (!gift || !seen.insert(gift->gift_id).second) continue;
    catalogue.gifts.push_back(std::move(*gift));
  }
  if (catalogue.gifts.empty()) return std::unexpected(GiftListFailure::Unreadable);
  return catalogue;
}

asio::awaitable<std::optional<RegionalGiftCatalogue>> fetch_gift_catalogue(const PageSession& page,
                                                                           std::string webcast_origin,
                                                                           std::string room_id) {
  std::string expression = url_expression(gift_list_url(webcast_origin, room_id));
  auto fetched = co_await page_fetch(page, std::move(expression), kGiftListTimeoutMs, kGiftListMaxBytes);
  if (!fetched) {
    kLog.warn("capture.gifts.fetch_failed", {{"code", fetched.error().code()}});
    co_return std::nullopt;
  }
  auto catalogue = read_gift_list(*fetched, std::move(room_id));
  if (!catalogue) {
    if (catalogue.error() == GiftListFailure::TooLarge) {
      kLog.warn("capture.gifts.too_large");
    } else {
      kLog.warn("capture.gifts.unreadable", {{"status", fetched->status}});
    }
    co_return std::nullopt;
  }
  kLog.info("capture.gifts.read", {{"region", catalogue->region}, {"gifts", catalogue->gifts.size()}});
  co_return std::move(*catalogue);
}

}  // namespace qv::tiktok_capture
