// platform/cloud/tiktok_records.hpp - request and answer records of the TikTok link and regional
// gift bindings.
//
// The outcome words (`result`, `ownership`, `verified_by`, `reason`) belong to the cloud and to the
// callers; they pass through as text. Request bodies go out in the order declared here: the manual
// link writes null for a missing id or nickname, a gift without an image leaves "image_url" out.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

// A linked TikTok account as the cloud stores it; time stamps are kept as received.
struct TikTokLinkDto {
  std::optional<std::string> tiktok_user_id;  // TikTok's numeric user id
  std::string unique_id;                      // the handle
  std::string nickname;
  std::string verified_by;
  std::string linked_at;
  std::string updated_at;

  friend bool operator==(const TikTokLinkDto&, const TikTokLinkDto&) = default;
};

constexpr auto json_shape(std::type_identity<TikTokLinkDto>) {
  return json::record<TikTokLinkDto>(
      "TikTokLinkDto", json::field("tiktok_user_id", &TikTokLinkDto::tiktok_user_id),
      json::field("unique_id", &TikTokLinkDto::unique_id), json::field("nickname", &TikTokLinkDto::nickname),
      json::field("verified_by", &TikTokLinkDto::verified_by), json::field("linked_at", &TikTokLinkDto::linked_at),
      json::field("updated_at", &TikTokLinkDto::updated_at));
}

struct DeleteTikTokDto {
  bool deleted = false;
  std::optional<std::string> tiktok_user_id;

  friend bool operator==(const DeleteTikTokDto&, const DeleteTikTokDto&) = default;
};

constexpr auto json_shape(std::type_identity<DeleteTikTokDto>) {
  return json::record<DeleteTikTokDto>("DeleteTikTokDto", json::field("deleted", &DeleteTikTokDto::deleted),
                                       json::field("tiktok_user_id", &DeleteTikTokDto::tiktok_user_id));
}

// The answer of both link requests; `tiktok` must be an object.
struct LinkTikTokResponse {
  std::string result;
  std::string ownership;
  TikTokLinkDto tiktok;

  friend bool operator==(const LinkTikTokResponse&, const LinkTikTokResponse&) = default;
};

constexpr auto json_shape(std::type_identity<LinkTikTokResponse>) {
  return json::record<LinkTikTokResponse>("LinkTikTokResponse", json::field("result", &LinkTikTokResponse::result),
                                          json::field("ownership", &LinkTikTokResponse::ownership),
                                          json::field("tiktok", &LinkTikTokResponse::tiktok));
}

struct FillUserIdResponse {
  std::string result;
  std::optional<std::string> reason;

  friend bool operator==(const FillUserIdResponse&, const FillUserIdResponse&) = default;
};

constexpr auto json_shape(std::type_identity<FillUserIdResponse>) {
  return json::record<FillUserIdResponse>("FillUserIdResponse", json::field("result", &FillUserIdResponse::result),
                                          json::field("reason", &FillUserIdResponse::reason));
}

// The link the user typed in; all three keys are always written, null when not given.
struct ManualTikTokLinkRequest {
  std::optional<std::string> tiktok_user_id;
  std::string unique_id;
  std::optional<std::string> nickname;
};

constexpr auto json_shape(std::type_identity<ManualTikTokLinkRequest>) {
  return json::record<ManualTikTokLinkRequest>("ManualTikTokLinkRequest",
                                               json::field("tiktok_user_id", &ManualTikTokLinkRequest::tiktok_user_id),
                                               json::field("unique_id", &ManualTikTokLinkRequest::unique_id),
                                               json::field("nickname", &ManualTikTokLinkRequest::nickname));
}

// The account read from the Chrome session the agent verified.
struct VerifiedTikTokLinkRequest {
  std::string tiktok_user_id;
  std::string unique_id;
  std::string nickname;
};

constexpr auto json_shape(std::type_identity<VerifiedTikTokLinkRequest>) {
  return json::record<VerifiedTikTokLinkRequest>(
      "VerifiedTikTokLinkRequest", json::field("tiktok_user_id", &VerifiedTikTokLinkRequest::tiktok_user_id),
      json::field("unique_id", &VerifiedTikTokLinkRequest::unique_id),
      json::field("nickname", &VerifiedTikTokLinkRequest::nickname));
}

// The handle comes first.
struct FillUserIdRequest {
  std::string unique_id;
  std::string tiktok_user_id;
};

constexpr auto json_shape(std::type_identity<FillUserIdRequest>) {
  return json::record<FillUserIdRequest>("FillUserIdRequest", json::field("unique_id", &FillUserIdRequest::unique_id),
                                         json::field("tiktok_user_id", &FillUserIdRequest::tiktok_user_id));
}

struct RegionalGift {
  std::string gift_id;
  std::string name;
  std::int64_t diamonds = 0;             // the gift's value in diamonds
  std::optional<std::string> image_url;  // left out when the gift has no image
};

constexpr auto json_shape(std::type_identity<RegionalGift>) {
  return json::record<RegionalGift>("RegionalGift", json::field("gift_id", &RegionalGift::gift_id),
                                    json::field("name", &RegionalGift::name),
                                    json::field("diamonds", &RegionalGift::diamonds),
                                    json::field("image_url", &RegionalGift::image_url, json::kOmitIfNone));
}

struct RegionalGiftsRequest {
  std::string region;
  std::string room_id;
  std::string source = "live";
  std::vector<RegionalGift> gifts;  // in the caller's order
};

constexpr auto json_shape(std::type_identity<RegionalGiftsRequest>) {
  return json::record<RegionalGiftsRequest>(
      "RegionalGiftsRequest", json::field("region", &RegionalGiftsRequest::region),
      json::field("room_id", &RegionalGiftsRequest::room_id), json::field("source", &RegionalGiftsRequest::source),
      json::field("gifts", &RegionalGiftsRequest::gifts));
}

}  // namespace qv::app::platform::cloud
