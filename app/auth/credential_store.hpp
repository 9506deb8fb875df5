// auth/credential_store.hpp - the port over the operating system's credential store.
//
// The refresh token is kept as one secret item: service "com.quorvane.agent", account
// "refresh-token". Read tells a missing item apart from a failure; store creates or replaces the
// item; remove counts a missing item as removed. Every call blocks on the OS service (D-Bus on
// Linux), so callers run them on the runtime's blocking pool.
//
// Lives on: any thread; implementations are safe to call from several threads at once.
// Errors: qv::app::platform::PlatformError (Keyring, with the store's message).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors/platform_error.hpp"

namespace qv::app::auth {

inline constexpr std::string_view kCredentialService = "com.quorvane.agent";
inline constexpr std::string_view kCredentialAccount = "refresh-token";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored secret, or nullopt when there is no item.
  [[nodiscard]] virtual std::expected<std::optional<std::string>, platform::PlatformError> read() = 0;
  [[nodiscard]] virtual std::expected<void, platform::PlatformError> store(std::string_view secret) = 0;
  [[nodiscard]] virtual std::expected<void, platform::PlatformError> remove() = 0;
};

}  // namespace qv::app::auth
