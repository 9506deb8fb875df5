// capture/ownership/ownership_verifier.hpp - decides with the cloud whether the TikTok account in
// the agent's Chrome is the user's, and keeps the local record of that decision.
//
// `verify` sends the probed account to the cloud's verified-link route and sorts the answer into a
// `VerifyOutcome`: linked; 403 "LINK_TIKTOK_OWNERSHIP_MISMATCH" (the handles from the error's
// details); 409 "LINK_TIKTOK_TAKEN"; 409 "TIKTOK_LINK_LOCKED" (the linked handle from the details);
// retryable (no answer, 429, 5xx); or failed (anything else, no session included). Then, when
// somebody is signed in, the user's cache row is written on a link, deleted on a rejection
// (mismatch, taken, locked) and left alone otherwise.
//
// `cached_ownership` turns the outcome into the session's decision. Only a cloud that cannot be
// reached falls back to the cache: a row whose TikTok id is the probed account's, and that is
// fresh (ownership_cache.hpp), accepts the account as "verified_cached"; anything else is
// Unavailable. `link_context` tells the session about a manually linked handle when the flag
// "tiktok_manual_account" is on; `fill_user_id` records that handle's numeric id with the cloud.
// The two gift operations are regional_gifts.hpp.
//
// Log records: "capture.ownership.cache_failed" (warning; error), "capture.ownership.context_unavailable"
// (warning; source "flags" or "links"), "capture.ownership.user_id_fill" (info; result, reason),
// "capture.ownership.user_id_fill_failed" (warning; error).
//
// Lives on: any task; no state of its own beyond the cache table, so calls may run at once.
// Errors: none escape; `clear_ownership_cache` answers the writer's error text.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "capture/gates/ownership_logout.hpp"
#include "capture/ownership/verifier_parts.hpp"
#include "capture/runner/ownership_port.hpp"
#include "platform/cloud/tiktok_records.hpp"
#include "qv/tiktok_capture/ownership.hpp"

namespace qv::app::capture {

struct VerifyOutcome {
  struct Linked {
    platform::cloud::LinkTikTokResponse answer;
    friend bool operator==(const Linked&, const Linked&) = default;
  };
  struct Mismatch {
    std::string linked_unique_id;
    std::string presented_unique_id;
    friend bool operator==(const Mismatch&, const Mismatch&) = default;
  };
  struct Taken {
    friend bool operator==(const Taken&, const Taken&) = default;
  };
  struct Locked {
    std::string linked_unique_id;
    friend bool operator==(const Locked&, const Locked&) = default;
  };
  // The cloud could not be reached or asked to come back later.
  struct Retryable {
    friend bool operator==(const Retryable&, const Retryable&) = default;
  };
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Linked, Mismatch, Taken, Locked, Retryable, Failed> value;
  friend bool operator==(const VerifyOutcome&, const VerifyOutcome&) = default;
};

class OwnershipVerifier final : public OwnershipPort, public OwnershipCache {
 public:
  explicit OwnershipVerifier(VerifierParts parts) : parts_(std::move(parts)) {}

  [[nodiscard]] boost::asio::awaitable<LinkContext> link_context() override;
  [[nodiscard]] boost::asio::awaitable<OwnershipDecision> cached_ownership(tiktok_capture::TikTokAccount account) override;
  [[nodiscard]] boost::asio::awaitable<void> fill_user_id(std::string unique_id, std::string user_id) override;
  [[nodiscard]] boost::asio::awaitable<bool> last_gift_upload() override;
  [[nodiscard]] boost::asio::awaitable<void> upload_regional_gifts(tiktok_capture::RegionalGiftCatalogue catalogue) override;

  // One verification with the cloud plus the cache update.
  [[nodiscard]] boost::asio::awaitable<VerifyOutcome> verify(tiktok_capture::TikTokAccount account);
  // Deletes the user's cache row; the writer's error text when that failed.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> clear_ownership_cache(
      std::string user_id) override;

 private:
  [[nodiscard]] boost::asio::awaitable<void> update_cache(const VerifyOutcome& outcome,
                                                          const tiktok_capture::TikTokAccount& account);
  [[nodiscard]] boost::asio::awaitable<OwnershipDecision> from_cache(tiktok_capture::TikTokAccount account);

  VerifierParts parts_;
};

}  // namespace qv::app::capture
