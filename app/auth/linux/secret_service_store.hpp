// auth/linux/secret_service_store.hpp - the credential store over the desktop's Secret Service.
//
// The item lives in the default collection with the attributes service = "com.quorvane.agent" and
// account = "refresh-token", so the same item is found again after a restart. Every call is a
// synchronous D-Bus exchange with the Secret Service (gnome-keyring, KWallet): run it on the
// blocking pool. When no service answers, or the collection stays locked, the call fails with
// the service's message.
//
// Lives on: any thread (no state of its own; libsecret serialises its connection).
// Errors: qv::app::platform::PlatformError (Keyring).
#pragma once

#include "auth/credential_store.hpp"

namespace qv::app::auth {

class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, platform::PlatformError> read() override;
  std::expected<void, platform::PlatformError> store(std::string_view secret) override;
  std::expected<void, platform::PlatformError> remove() override;
};

}  // namespace qv::app::auth
