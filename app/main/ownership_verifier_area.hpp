// main/ownership_verifier_area.hpp - the one ownership verifier of the agent and the account links' view of it.
//
// `ownership_verifier` makes the verifier the first time it is asked (over the store, the auth
// service's cloud client and token manager, and the agent's clock) and registers it as
// `OwnershipVerifier`, so the capture sessions, the TikTok link command, the ownership logout and
// the account links share it. It answers nothing while the auth service is not registered yet.
// `VerifierOwnershipCache` lets the account links forget a user's ownership row through it.
//
// Lives on: any thread; the managed state is locked while the verifier is looked up or made.
// Errors: the cache port answers PlatformError (Storage) with the writer's text.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "account/services/ownership_cache.hpp"
#include "capture/ownership/ownership_verifier.hpp"
#include "qv/async/clock.hpp"
#include "shell/managed_state.hpp"

namespace qv::app::main {

// The clock must outlive the verifier.
[[nodiscard]] std::shared_ptr<capture::OwnershipVerifier> ownership_verifier(shell::ManagedState& managed,
                                                                             async::Clock& clock);

class VerifierOwnershipCache final : public account::OwnershipCache {
 public:
  explicit VerifierOwnershipCache(std::shared_ptr<capture::OwnershipVerifier> verifier)
      : verifier_(std::move(verifier)) {}

  boost::asio::awaitable<std::expected<void, platform::PlatformError>> clear_ownership_cache(
      std::string user_id) override;

 private:
  std::shared_ptr<capture::OwnershipVerifier> verifier_;
};

}  // namespace qv::app::main
