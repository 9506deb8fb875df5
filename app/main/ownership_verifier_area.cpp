// main/ownership_verifier_area.cpp - the shared ownership verifier and its cache port for the links.
#include "main/ownership_verifier_area.hpp"

#include "auth/auth_service.hpp"
#include "shell/app_state.hpp"

namespace qv::app::main {

// Makes the shared ownership verifier on first request and reuses it afterwards, and offers its
// cache clearing through the account links' port. A null answer is not remembered, so a later call
// can still succeed.
std::shared_ptr<capture::OwnershipVerifier> ownership_verifier(shell::ManagedState& managed, async::Clock& clock) {
  if (auto made = managed.get<capture::OwnershipVerifier>()) return made;
  // Both services are fetched before the factory below, because the managed state is locked while
  // that runs.
  const auto auth = managed.get<auth::AuthService>();
  const auto state = managed.get<shell::AppState>();
  if (!auth || !state) return nullptr;
  // Two callers may both miss the first lookup, and this call still gives them one verifier.
  return managed.get_or_manage<capture::OwnershipVerifier>("OwnershipVerifier", [&] {
    return std::make_shared<capture::OwnershipVerifier>(capture::VerifierParts{state->db, auth->api, auth->tokens, &clock});
  });
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> VerifierOwnershipCache::clear_ownership_cache(
    std::string user_id) {
  auto cleared = co_await verifier_->clear_ownership_cache(std::move(user_id));
  if (!cleared) co_return std::unexpected(platform::PlatformError::storage(std::move(cleared.error())));
  co_return std::expected<void, platform::PlatformError>{};
}

}  // namespace qv::app::main
