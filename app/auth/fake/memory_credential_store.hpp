// auth/fake/memory_credential_store.hpp - an in-memory credential store for tests.
//
// Holds at most one secret. Each operation can be made to fail with a Keyring error, and every
// call is counted, so a test sees exactly what the token manager asked of the store.
//
// Lives on: any thread; a short mutex guards the item, the failure switches and the counters.
// Errors: qv::app::platform::PlatformError (Keyring) when a failure is switched on.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "auth/credential_store.hpp"

namespace qv::app::auth::fake {

class MemoryCredentialStore final : public CredentialStore {
 public:
  std::expected<std::optional<std::string>, platform::PlatformError> read() override;
  std::expected<void, platform::PlatformError> store(std::string_view secret) override;
  std::expected<void, platform::PlatformError> remove() override;

  // Test controls and inspection.
  void put(std::optional<std::string> secret);
  [[nodiscard]] std::optional<std::string> item() const;
  void fail_reads(bool on);
  void fail_stores(bool on);
  void fail_removes(bool on);
  [[nodiscard]] std::size_t reads() const;
  [[nodiscard]] std::size_t stores() const;
  [[nodiscard]] std::size_t removes() const;

 private:
  mutable std::mutex mutex_;  // guards everything below for one call
  std::optional<std::string> item_;
  bool fail_reads_ = false;
  bool fail_stores_ = false;
  bool fail_removes_ = false;
  std::size_t reads_ = 0;
  std::size_t stores_ = 0;
  std::size_t removes_ = 0;
};

}  // namespace qv::app::auth::fake
