// live_profiles/services/cloud_http.cpp - the four cloud profile calls and how their failures sort.
#include "live_profiles/services/cloud_http.hpp"

#include <limits>
#include <utility>

#include "auth/authed_request.hpp"
#include "platform/cloud/json_endpoint.hpp"
#include "platform/cloud/path_segment.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

// Turns each cloud profile call into one authenticated JSON request and its outcome into a value
// or a `CloudError`. The client methods check the id, build an endpoint and await `send`, which
// passes failures through `from_auth` and, when the server did answer, `from_api`. Successful
// answers then go through the two readers, which check their shape before the sync sees them. The
// methods keep no state between calls; the API client and token manager are copied into each one.
constexpr log::Target kLog{"agent_lib::live_profiles::services::cloud_http"};

using platform::AuthError;
using platform::cloud::JsonEndpoint;
using platform::cloud::PathSegment;

CloudError internal(std::string detail) {
  return CloudError{CloudError::Other{"COMMON_INTERNAL", json::Value{{"detail", std::move(detail)}}}};
}

// `is_number_integer` is also true for unsigned values, so the two kinds are split and the
// unsigned one is range-checked before the cast. 5 and -5 pass, while 9223372036854775808, 3.0 and
// "5" give none.
std::optional<std::int64_t> int64_of(const json::Value& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  return std::nullopt;
}

CloudError from_api(const platform::http::ApiError::Api& answer) {
  // The code matters as well as the status: a 403 with any other code falls through to `Other` and
  // keeps its code and details.
  if (answer.status == 403 && (answer.code == "IMP_FORBIDDEN" || answer.code == "COMMON_FEATURE_DISABLED")) {
    return CloudError{CloudError::Disabled{}};
  }
  if (answer.status == 404) return CloudError{CloudError::NotFound{}};
  if (answer.status == 409 && answer.code == "LIVE_PROFILE_VERSION_CONFLICT") {
    // The defaults stand when details are missing or of the wrong type: a `server_version` of "7"
    // is text and gives 0, and a `deleted` that is no boolean stays false.
    CloudError::Conflict conflict;
    if (answer.details.is_object()) {
      if (const auto v = answer.details.find("server_version"); v != answer.details.end()) {
        conflict.server_version = int64_of(*v).value_or(0);
      }
      if (const auto d = answer.details.find("deleted"); d != answer.details.end() && d->is_boolean()) {
        conflict.deleted = d->get<bool>();
      }
    }
    return CloudError{conflict};
  }
  if (answer.status == 429 || answer.status >= 500) return CloudError{CloudError::Unavailable{}};
  return CloudError{CloudError::Other{answer.code, answer.details}};
}

// The visitor has one overload for each case and no catch-all, so a new `AuthError` case fails to
// compile until it is sorted here.
CloudError from_auth(const AuthError& error) {
  struct Sort {
    CloudError operator()(const AuthError::NotLoggedIn&) const { return CloudError{CloudError::NoSession{}}; }
    CloudError operator()(const AuthError::SessionEnded&) const { return CloudError{CloudError::NoSession{}}; }
    CloudError operator()(const AuthError::Validation& v) const { return internal(v.key); }
    CloudError operator()(const AuthError::Field& f) const { return internal(f.field + " " + f.rule); }
    CloudError operator()(const AuthError::Local& l) const { return internal(l.message); }
    CloudError operator()(const AuthError::Api& a) const {
      // Without a server answer inside the error, the request counts as unavailable, which ends a
      // sync run.
      if (const auto* answer = a.error.api()) return from_api(*answer);
      return CloudError{CloudError::Unavailable{}};
    }
  };
  return std::visit(Sort{}, error.value);
}

using Answer = std::expected<std::optional<json::Value>, CloudError>;

// Parameters are taken by value so that the coroutine owns them while it is suspended. In the
// result, the outer `expected` holds the failure and the inner optional is empty when the call
// gave no JSON value.
boost::asio::awaitable<Answer> send(platform::http::ApiClient api, auth::TokenManager tokens, JsonEndpoint endpoint,
                                    std::optional<json::Value> body) {
  // The attempt may run a second time with a renewed token, so it copies the client, endpoint and
  // body on each run and moves only the token.
  auto attempt = [api, endpoint, body](std::string token) {
    return platform::cloud::json_request(api, std::move(token), endpoint, body);
  };
  auto answer = co_await auth::authed_request(std::move(tokens), std::move(attempt));
  if (!answer) co_return std::unexpected(from_auth(answer.error()));
  co_return std::move(*answer);
}

}  // namespace

std::string cloud_error_code(const CloudError& error) {
  if (error.is<CloudError::Disabled>()) return "COMMON_FEATURE_DISABLED";
  if (error.is<CloudError::Unavailable>()) return "NETWORK";
  if (error.is<CloudError::NoSession>()) return "AUTH_TOKEN_INVALID";
  if (error.is<CloudError::Conflict>()) return "LIVE_PROFILE_VERSION_CONFLICT";
  if (error.is<CloudError::NotFound>()) return "LIVE_PROFILE_NOT_FOUND";
  // `Other` must be the one case left here; a new case without its own test above would make
  // `std::get` throw.
  return std::get<CloudError::Other>(error.value).code;
}

std::optional<CloudList> read_cloud_list(const json::Value& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto items = answer.find("items");
  if (items == answer.end() || !items->is_array()) return std::nullopt;
  CloudList list;
  for (const json::Value& item : *items) {
    // An element that is no object gets its own end iterator for both lookups, so the test below
    // rejects it without dereferencing anything.
    const auto id = item.is_object() ? item.find("profile_id") : item.end();
    const auto version = item.is_object() ? item.find("profile_version") : item.end();
    std::optional<std::int64_t> number;
    if (version != item.end()) number = int64_of(*version);
    // The order matters: the end test comes before the dereference, and the string test before
    // `get`. For example, "a" with version 3 and "b" with version "4" give one item, "a" at 3, and
    // an incomplete list.
    if (id == item.end() || !id->is_string() || !number || !PathSegment::from(id->get<std::string>())) {
      kLog.warn("live_profiles.cloud.list_item_skipped", {{"item", json::to_text(item)}});
      list.complete = false;
      continue;
    }
    list.items.push_back(CloudProfileRef{id->get<std::string>(), *number});
  }
  return list;
}

std::expected<CloudProfile, CloudError> read_cloud_profile(const std::optional<json::Value>& answer) {
  // Points into `answer` and stays null unless `profile` is an object; the document is copied out
  // before returning.
  const json::Value* profile = nullptr;
  if (answer && answer->is_object()) {
    if (const auto found = answer->find("profile"); found != answer->end() && found->is_object()) profile = &*found;
  }
  if (!profile) return std::unexpected(internal("respuesta sin profile"));
  CloudProfile out{*profile, 0};
  if (const auto version = profile->find("profile_version"); version != profile->end()) {
    out.profile_version = int64_of(*version).value_or(0);
  }
  return out;
}

CloudProfilesClient::CloudProfilesClient(platform::http::ApiClient api, auth::TokenManager tokens)
    : api_(std::move(api)), tokens_(std::move(tokens)) {}

CloudResult<CloudList> CloudProfilesClient::list() {
  auto answer = co_await send(api_, tokens_, JsonEndpoint::live_profiles(), std::nullopt);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // A missing body and a wrongly shaped one end the same way, as `Unavailable`, so a sync run
  // stops instead of taking the answer for an empty list.
  std::optional<CloudList> list = *answer ? read_cloud_list(**answer) : std::nullopt;
  if (!list) co_return std::unexpected(CloudError{CloudError::Unavailable{}});
  co_return std::move(*list);
}

CloudResult<CloudProfile> CloudProfilesClient::get(std::string profile_id) {
  // An id that cannot form a path segment fails as "COMMON_INTERNAL" before any request is sent.
  auto segment = PathSegment::from(profile_id);
  if (!segment) co_return std::unexpected(internal(segment.error().display()));
  auto answer = co_await send(api_, tokens_, JsonEndpoint::live_profile(*segment), std::nullopt);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return read_cloud_profile(*answer);
}

CloudResult<CloudProfile> CloudProfilesClient::put(std::string profile_id, std::int64_t expected_version,
                                                   json::Value document) {
  auto segment = PathSegment::from(profile_id);
  if (!segment) co_return std::unexpected(internal(segment.error().display()));
  // The expected version travels in the body here, while `remove` puts it into the endpoint. A
  // version conflict reported by the server reaches the caller as `Conflict`.
  json::Value body{{"expected_version", expected_version}, {"profile", std::move(document)}};
  auto answer = co_await send(api_, tokens_, JsonEndpoint::put_live_profile(*segment), std::move(body));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return read_cloud_profile(*answer);
}

CloudResult<void> CloudProfilesClient::remove(std::string profile_id, std::int64_t expected_version) {
  auto segment = PathSegment::from(profile_id);
  if (!segment) co_return std::unexpected(internal(segment.error().display()));
  auto answer =
      co_await send(api_, tokens_, JsonEndpoint::delete_live_profile(*segment, expected_version), std::nullopt);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // The answer's body is ignored; success alone is the result.
  co_return std::expected<void, CloudError>{};
}

}  // namespace qv::app::live_profiles
