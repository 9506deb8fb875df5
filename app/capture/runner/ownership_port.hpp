// capture/runner/ownership_port.hpp - how a capture session asks the application about the user's TikTok link.
//
// The runner asks `link_context` when it needs to know whether the user linked a TikTok handle by
// hand, and again right before `cached_ownership`, which decides whether the account signed in in
// the agent's Chrome belongs to the user. `fill_user_id` records the numeric id of a manually
// linked handle once a room lookup revealed it; `last_gift_upload` tells whether a regional gift
// catalogue upload is due and `upload_regional_gifts` hands such a catalogue over. The application's ownership verifier implements it; `AcceptAllOwnership`
// is the stand-in used until that verifier is installed: no manual link, every account verified.
//
// Lives on: any task; implementations are shared handles called from several tasks at once.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/tiktok_capture/browser/gift_catalogue.hpp"
#include "qv/tiktok_capture/ownership.hpp"

namespace qv::app::capture {

struct LinkContext {
  std::optional<std::string> manual_unique_id;  // a handle the user linked by hand
  bool user_id_missing = false;                 // that manual link has no numeric user id yet
  friend bool operator==(const LinkContext&, const LinkContext&) = default;
};

struct OwnershipDecision {
  struct Verified {
    std::string unique_id;
    tiktok_capture::OwnershipResult result = tiktok_capture::OwnershipResult::Verified;  // or VerifiedCached
    friend bool operator==(const Verified&, const Verified&) = default;
  };
  struct Mismatch {
    std::string linked_unique_id;
    std::string presented_unique_id;
    friend bool operator==(const Mismatch&, const Mismatch&) = default;
  };
  struct Taken {
    friend bool operator==(const Taken&, const Taken&) = default;
  };
  struct Unavailable {
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };

  std::variant<Verified, Mismatch, Taken, Unavailable> value;
  friend bool operator==(const OwnershipDecision&, const OwnershipDecision&) = default;
};

class OwnershipPort {
 public:
  virtual ~OwnershipPort() = default;

  [[nodiscard]] virtual boost::asio::awaitable<LinkContext> link_context() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<OwnershipDecision> cached_ownership(
      tiktok_capture::TikTokAccount account) = 0;
  // Default: records nothing.
  [[nodiscard]] virtual boost::asio::awaitable<void> fill_user_id(std::string unique_id, std::string user_id);
  // Default: no upload is due.
  [[nodiscard]] virtual boost::asio::awaitable<bool> last_gift_upload();
  // Default: the catalogue is dropped.
  [[nodiscard]] virtual boost::asio::awaitable<void> upload_regional_gifts(tiktok_capture::RegionalGiftCatalogue catalogue);
};

class AcceptAllOwnership final : public OwnershipPort {
 public:
  [[nodiscard]] boost::asio::awaitable<LinkContext> link_context() override;
  [[nodiscard]] boost::asio::awaitable<OwnershipDecision> cached_ownership(tiktok_capture::TikTokAccount account) override;
};

}  // namespace qv::app::capture
