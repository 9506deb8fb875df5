// capture/ownership/ownership_verifier.cpp - the verification, its cache update and fallback, the
// link context and the user-id fill.
#include "capture/ownership/ownership_verifier.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "capture/ownership/ownership_cache.hpp"
#include "capture/ownership/regional_gifts.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/cloud/flags.hpp"
#include "platform/cloud/tiktok_api.hpp"
#include "qv/json/value.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::capture {
namespace {

namespace cloud = platform::cloud;
using platform::AuthError;
using tiktok_capture::OwnershipResult;
using tiktok_capture::TikTokAccount;

// Asks the cloud whether a TikTok account belongs to the signed-in user and turns the answer into
// a decision for the session. `cached_ownership` calls `verify`, which posts the account, sorts
// the reply with `classify` and brings the local row up to date. Only when the cloud could not
// give a usable answer does `from_cache` decide from that row. `link_context` separately looks for
// a manually linked handle, and the remaining methods fill in a user id, pass on gift uploads and
// clear the cache.
constexpr log::Target kLog{"capture"};

constexpr std::string_view kMismatchCode = "LINK_TIKTOK_OWNERSHIP_MISMATCH";
constexpr std::string_view kTakenCode = "LINK_TIKTOK_TAKEN";
constexpr std::string_view kLockedCode = "TIKTOK_LINK_LOCKED";
constexpr std::string_view kVerifiedByManual = "manual";

// A text of the error's details, empty when it is missing or not a text.
std::string detail_text(const json::Value& details, const char* key) {
  if (!details.is_object()) return {};
  const auto found = details.find(key);
  if (found == details.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// Sorts a reply by what may be done next: refusals drop the cached row, Retryable permits the
// cache as a fallback, and Failed permits neither.
VerifyOutcome classify(std::expected<cloud::LinkTikTokResponse, AuthError> answer) {
  if (answer) return {VerifyOutcome::Linked{std::move(*answer)}};
  const auto* failure = std::get_if<AuthError::Api>(&answer.error().value);
  if (failure == nullptr) return {VerifyOutcome::Failed{}};
  // Must come before the next line, which dereferences the API error without a test.
  if (failure->error.network_failure() != nullptr) return {VerifyOutcome::Retryable{}};
  const auto& api = *failure->error.api();
  // Status and code must both match. A 403 with another code falls through to Failed, so an
  // unfamiliar refusal is not taken for a mismatch.
  if (api.status == 403 && api.code == kMismatchCode) {
    return {VerifyOutcome::Mismatch{detail_text(api.details, "linked_unique_id"),
                                    detail_text(api.details, "presented_unique_id")}};
  }
  if (api.status == 409 && api.code == kTakenCode) return {VerifyOutcome::Taken{}};
  if (api.status == 409 && api.code == kLockedCode) {
    return {VerifyOutcome::Locked{detail_text(api.details, "linked_unique_id")}};
  }
  // Rate limiting and server errors say nothing about ownership: 429 and 503 may use the cache,
  // while 404 may not.
  if (api.status == 429 || api.status >= 500) return {VerifyOutcome::Retryable{}};
  return {VerifyOutcome::Failed{}};
}

void cache_failed(const db::Error& error) { kLog.warn("capture.ownership.cache_failed", {{"error", error.message()}}); }

void context_unavailable(std::string_view source) {
  kLog.warn("capture.ownership.context_unavailable", {{"source", source}});
}

}  // namespace

boost::asio::awaitable<VerifyOutcome> OwnershipVerifier::verify(TikTokAccount account) {
  platform::http::ApiClient api = parts_.api;
  cloud::VerifiedTikTokLinkRequest body{account.user_id, account.unique_id, account.nickname};
  // The body is copied into each request, not moved out, so the closure stays usable if it is
  // called again with another token.
  auto post = [api, body](std::string token) { return cloud::link_tiktok_verified(api, std::move(token), body); };
  auto answer = co_await auth::authed_request(parts_.tokens, std::move(post));
  VerifyOutcome outcome = classify(cloud::require_body(std::move(answer), cloud::kTikTokLinkPath));
  // The row is updated before the outcome is returned. A database failure is only logged and
  // leaves the cloud's verdict as it is.
  co_await update_cache(outcome, account);
  co_return outcome;
}

boost::asio::awaitable<void> OwnershipVerifier::update_cache(const VerifyOutcome& outcome, const TikTokAccount& account) {
  std::optional<std::string> user = parts_.signed_in_user();
  // Rows are keyed by the signed-in user, so without one there is nothing to write or delete.
  if (!user) co_return;
  // Starts out as success. Retryable and Failed match no branch below, so they keep the existing
  // row and log nothing.
  std::expected<void, db::Error> done;
  if (const auto* linked = std::get_if<VerifyOutcome::Linked>(&outcome.value)) {
    const cloud::TikTokLinkDto& link = linked->answer.tiktok;
    // When the cloud leaves out the numeric id, the id of the account just presented is stored,
    // since `from_cache` later compares against it.
    OwnershipRow row{std::move(*user), link.tiktok_user_id.value_or(account.user_id), link.unique_id,
                     text::format_rfc3339_offset(parts_.clock->now_ms())};
    done = co_await write_ownership_row(parts_.database, std::move(row));
  } else if (std::holds_alternative<VerifyOutcome::Mismatch>(outcome.value) ||
             std::holds_alternative<VerifyOutcome::Taken>(outcome.value) ||
             std::holds_alternative<VerifyOutcome::Locked>(outcome.value)) {
    // After a refusal the old row must go, or a later outage would let it confirm an account the
    // cloud has turned down.
    done = co_await delete_ownership_row(parts_.database, std::move(*user));
  }
  if (!done) cache_failed(done.error());
}

boost::asio::awaitable<OwnershipDecision> OwnershipVerifier::cached_ownership(TikTokAccount account) {
  using Decision = OwnershipDecision;
  // `verify` gets a copy, because the account is still needed for the decision or the cache lookup
  // below.
  const VerifyOutcome outcome = co_await verify(account);
  if (std::holds_alternative<VerifyOutcome::Linked>(outcome.value)) {
    co_return Decision{Decision::Verified{std::move(account.unique_id), OwnershipResult::Verified}};
  }
  if (const auto* mismatch = std::get_if<VerifyOutcome::Mismatch>(&outcome.value)) {
    co_return Decision{Decision::Mismatch{mismatch->linked_unique_id, mismatch->presented_unique_id}};
  }
  if (const auto* locked = std::get_if<VerifyOutcome::Locked>(&outcome.value)) {
    // A locked link is reported as a mismatch. Its error gives only the linked handle, so the
    // presented one comes from the account.
    co_return Decision{Decision::Mismatch{locked->linked_unique_id, std::move(account.unique_id)}};
  }
  if (std::holds_alternative<VerifyOutcome::Taken>(outcome.value)) co_return Decision{Decision::Taken{}};
  if (std::holds_alternative<VerifyOutcome::Retryable>(outcome.value)) {
    OwnershipDecision cached = co_await from_cache(std::move(account));
    co_return cached;
  }
  // What remains is Failed, which does not consult the cache.
  co_return Decision{Decision::Unavailable{}};
}

boost::asio::awaitable<OwnershipDecision> OwnershipVerifier::from_cache(TikTokAccount account) {
  using Decision = OwnershipDecision;
  std::optional<std::string> user = parts_.signed_in_user();
  if (!user) co_return Decision{Decision::Unavailable{}};
  const auto row = co_await read_ownership_row(parts_.database, std::move(*user));
  if (!row) {
    cache_failed(row.error());
    co_return Decision{Decision::Unavailable{}};
  }
  // Compares the numeric id, not the handle, so an account renamed since the last confirmation
  // still matches.
  if (!*row || (*row)->tiktok_user_id != account.user_id) co_return Decision{Decision::Unavailable{}};
  if (!ownership_row_fresh((*row)->verified_at, parts_.clock->now_ms())) co_return Decision{Decision::Unavailable{}};
  // Returns the account's current handle, not the stored one, and marks the result as coming from
  // the cache.
  co_return Decision{Decision::Verified{std::move(account.unique_id), OwnershipResult::VerifiedCached}};
}

boost::asio::awaitable<LinkContext> OwnershipVerifier::link_context() {
  platform::http::ApiClient api = parts_.api;
  auto fetch_flags = [api](std::string token) { return cloud::fetch_flags(api, std::move(token)); };
  // The two requests run one after the other, and the links are fetched only if the flag is on. A
  // failure of either is logged and gives the same default context as having no manual link.
  auto flags_answer = co_await auth::authed_request(parts_.tokens, std::move(fetch_flags));
  const auto flags = cloud::require_body(std::move(flags_answer), cloud::kFlagsPath);
  if (!flags) {
    context_unavailable("flags");
    co_return LinkContext{};
  }
  if (!flags->enabled(cloud::flag::kTiktokManualAccount)) co_return LinkContext{};

  auto fetch_links = [api](std::string token) { return cloud::fetch_links_view(api, std::move(token)); };
  auto links_answer = co_await auth::authed_request(parts_.tokens, std::move(fetch_links));
  const auto links = cloud::require_body(std::move(links_answer), cloud::kLinksPath);
  if (!links) {
    context_unavailable("links");
    co_return LinkContext{};
  }
  // A link confirmed in any other way does not count as manual and yields the default context.
  if (!links->tiktok || links->tiktok->verified_by != kVerifiedByManual) co_return LinkContext{};
  // The second value is true when the link has no numeric TikTok id yet.
  co_return LinkContext{links->tiktok->unique_id, !links->tiktok->tiktok_user_id.has_value()};
}

boost::asio::awaitable<void> OwnershipVerifier::fill_user_id(std::string unique_id, std::string user_id) {
  platform::http::ApiClient api = parts_.api;
  cloud::FillUserIdRequest body{std::move(unique_id), std::move(user_id)};
  auto post = [api, body](std::string token) { return cloud::fill_tiktok_user_id(api, std::move(token), body); };
  auto answer = co_await auth::authed_request(parts_.tokens, std::move(post));
  const auto filled = cloud::require_body(std::move(answer), cloud::kTikTokUserIdPath);
  // A failure ends in the log; the caller gets no result and cannot tell it from success.
  if (!filled) {
    kLog.warn("capture.ownership.user_id_fill_failed", {{"error", auth::error_text(filled.error())}});
    co_return;
  }
  // Both branches log the same fields, with null standing in for an absent reason, so the entries
  // keep one shape.
  if (filled->reason) {
    kLog.info("capture.ownership.user_id_fill", {{"result", filled->result}, {"reason", *filled->reason}});
    co_return;
  }
  kLog.info("capture.ownership.user_id_fill", {{"result", filled->result}, {"reason", nullptr}});
}

boost::asio::awaitable<bool> OwnershipVerifier::last_gift_upload() {
  // Despite the method's name, the answer is whether an upload is due, not when the last one took
  // place.
  const bool due = co_await gift_upload_due(parts_);
  co_return due;
}

boost::asio::awaitable<void> OwnershipVerifier::upload_regional_gifts(tiktok_capture::RegionalGiftCatalogue catalogue) {
  co_await upload_gift_catalogue(parts_, std::move(catalogue));
}

boost::asio::awaitable<std::expected<void, std::string>> OwnershipVerifier::clear_ownership_cache(std::string user_id) {
  // Takes the user id from the caller instead of asking who is signed in, so it also works for a
  // user who has already signed out.
  const auto removed = co_await delete_ownership_row(parts_.database, std::move(user_id));
  // The database error is reduced to its message, so callers can show it but not tell kinds of
  // failure apart.
  if (!removed) co_return std::unexpected(removed.error().message());
  co_return std::expected<void, std::string>{};
}

}  // namespace qv::app::capture
