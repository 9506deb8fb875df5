// platform/cloud/account_records.hpp - request and answer records of the account and session
// bindings.
//
// Request bodies carry texts only and go out in the order declared here. Answers read strictly
// (see call.hpp); `MeResponse` without "email_verified" is not verified, `SetRobloxDto` needs its
// "roblox" object, and `LinksView` reads the links answer for its TikTok link only.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/cloud/tiktok_records.hpp"
#include "qv/json/shape.hpp"

namespace qv::app::platform::cloud {

struct LogoutRequest {
  std::string scope = "session";
};

constexpr auto json_shape(std::type_identity<LogoutRequest>) {
  return json::record<LogoutRequest>("LogoutRequest", json::field("scope", &LogoutRequest::scope));
}

struct ChangePasswordRequest {
  std::string current_password;
  std::string new_password;
};

constexpr auto json_shape(std::type_identity<ChangePasswordRequest>) {
  return json::record<ChangePasswordRequest>("ChangePasswordRequest",
                                             json::field("current_password", &ChangePasswordRequest::current_password),
                                             json::field("new_password", &ChangePasswordRequest::new_password));
}

struct ChangeEmailRequest {
  std::string new_email;
  std::string current_password;
};

constexpr auto json_shape(std::type_identity<ChangeEmailRequest>) {
  return json::record<ChangeEmailRequest>("ChangeEmailRequest",
                                          json::field("new_email", &ChangeEmailRequest::new_email),
                                          json::field("current_password", &ChangeEmailRequest::current_password));
}

struct DeleteAccountRequest {
  std::string current_password;
};

constexpr auto json_shape(std::type_identity<DeleteAccountRequest>) {
  return json::record<DeleteAccountRequest>("DeleteAccountRequest",
                                            json::field("current_password", &DeleteAccountRequest::current_password));
}

// The Roblox user id in decimal digits, sent as a JSON string.
struct SetRobloxRequest {
  std::string roblox_user_id;
};

constexpr auto json_shape(std::type_identity<SetRobloxRequest>) {
  return json::record<SetRobloxRequest>("SetRobloxRequest",
                                        json::field("roblox_user_id", &SetRobloxRequest::roblox_user_id));
}

struct MeResponse {
  std::string user_id;
  std::string email;
  bool email_verified = false;
  std::vector<std::string> roles;

  friend bool operator==(const MeResponse&, const MeResponse&) = default;
};

constexpr auto json_shape(std::type_identity<MeResponse>) {
  return json::record<MeResponse>("MeResponse", json::field("user_id", &MeResponse::user_id),
                                  json::field("email", &MeResponse::email),
                                  json::field("email_verified", &MeResponse::email_verified, json::kDefault),
                                  json::field("roles", &MeResponse::roles, json::kDefault));
}

struct ResendResult {
  bool sent = false;
  std::string email;
  std::uint64_t expires_in = 0;

  friend bool operator==(const ResendResult&, const ResendResult&) = default;
};

constexpr auto json_shape(std::type_identity<ResendResult>) {
  return json::record<ResendResult>("ResendResult", json::field("sent", &ResendResult::sent),
                                    json::field("email", &ResendResult::email),
                                    json::field("expires_in", &ResendResult::expires_in));
}

struct ChangeEmailResult {
  bool changed = false;
  std::string email;
  bool email_verified = false;
  bool verification_sent = false;

  friend bool operator==(const ChangeEmailResult&, const ChangeEmailResult&) = default;
};

constexpr auto json_shape(std::type_identity<ChangeEmailResult>) {
  return json::record<ChangeEmailResult>("ChangeEmailResult", json::field("changed", &ChangeEmailResult::changed),
                                         json::field("email", &ChangeEmailResult::email),
                                         json::field("email_verified", &ChangeEmailResult::email_verified),
                                         json::field("verification_sent", &ChangeEmailResult::verification_sent));
}

struct RobloxLinkDto {
  std::string roblox_user_id;
  std::string linked_at;

  friend bool operator==(const RobloxLinkDto&, const RobloxLinkDto&) = default;
};

constexpr auto json_shape(std::type_identity<RobloxLinkDto>) {
  return json::record<RobloxLinkDto>("RobloxLinkDto", json::field("roblox_user_id", &RobloxLinkDto::roblox_user_id),
                                     json::field("linked_at", &RobloxLinkDto::linked_at));
}

struct LinksDto {
  std::optional<TikTokLinkDto> tiktok;
  std::optional<RobloxLinkDto> roblox;

  friend bool operator==(const LinksDto&, const LinksDto&) = default;
};

constexpr auto json_shape(std::type_identity<LinksDto>) {
  return json::record<LinksDto>("LinksDto", json::field("tiktok", &LinksDto::tiktok),
                                json::field("roblox", &LinksDto::roblox));
}

struct SetRobloxDto {
  std::string result;
  RobloxLinkDto roblox;

  friend bool operator==(const SetRobloxDto&, const SetRobloxDto&) = default;
};

constexpr auto json_shape(std::type_identity<SetRobloxDto>) {
  return json::record<SetRobloxDto>("SetRobloxDto", json::field("result", &SetRobloxDto::result),
                                    json::field("roblox", &SetRobloxDto::roblox));
}

struct RobloxLookupDto {
  std::string roblox_user_id;
  std::string name;
  std::string display_name;
  bool also_place = false;

  friend bool operator==(const RobloxLookupDto&, const RobloxLookupDto&) = default;
};

constexpr auto json_shape(std::type_identity<RobloxLookupDto>) {
  return json::record<RobloxLookupDto>(
      "RobloxLookupDto", json::field("roblox_user_id", &RobloxLookupDto::roblox_user_id),
      json::field("name", &RobloxLookupDto::name), json::field("display_name", &RobloxLookupDto::display_name),
      json::field("also_place", &RobloxLookupDto::also_place, json::kDefault));
}

// The links answer read for its TikTok link only; "roblox" and every other key are skipped.
struct LinksView {
  std::optional<TikTokLinkDto> tiktok;

  friend bool operator==(const LinksView&, const LinksView&) = default;
};

constexpr auto json_shape(std::type_identity<LinksView>) {
  return json::record<LinksView>("LinksView", json::field("tiktok", &LinksView::tiktok));
}

}  // namespace qv::app::platform::cloud
