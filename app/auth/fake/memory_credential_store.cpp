// auth/fake/memory_credential_store.cpp - the in-memory credential store.
#include "auth/fake/memory_credential_store.hpp"

#include <utility>

namespace qv::app::auth::fake {

namespace {

// Keeps one optional secret behind a mutex, with a failure switch and a call counter each for
// read, store and remove. Those three count the call first, then either answer this shared keyring
// error or act on the item. The put and item members reach the secret directly and leave switches
// and counters alone.
platform::PlatformError refused() { return platform::PlatformError::keyring("servicio no disponible"); }

}  // namespace

std::expected<std::optional<std::string>, platform::PlatformError> MemoryCredentialStore::read() {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (fail_reads_) return std::unexpected(refused());
  return item_;
}

std::expected<void, platform::PlatformError> MemoryCredentialStore::store(std::string_view secret) {
  std::lock_guard lock(mutex_);
  ++stores_;
  // Returns before the assignment, so a refused store still counts but leaves the previous secret
  // in place.
  if (fail_stores_) return std::unexpected(refused());
  item_ = std::string(secret);
  return {};
}

std::expected<void, platform::PlatformError> MemoryCredentialStore::remove() {
  std::lock_guard lock(mutex_);
  ++removes_;
  if (fail_removes_) return std::unexpected(refused());
  // Succeeds when nothing is held too, since resetting an empty optional does nothing.
  item_.reset();
  return {};
}

void MemoryCredentialStore::put(std::optional<std::string> secret) {
  std::lock_guard lock(mutex_);
  // Passing nullopt empties the store without counting as a remove.
  item_ = std::move(secret);
}

std::optional<std::string> MemoryCredentialStore::item() const {
  std::lock_guard lock(mutex_);
  return item_;
}

void MemoryCredentialStore::fail_reads(bool on) {
  std::lock_guard lock(mutex_);
  fail_reads_ = on;
}

void MemoryCredentialStore::fail_stores(bool on) {
  std::lock_guard lock(mutex_);
  fail_stores_ = on;
}

void MemoryCredentialStore::fail_removes(bool on) {
  std::lock_guard lock(mutex_);
  fail_removes_ = on;
}

std::size_t MemoryCredentialStore::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::size_t MemoryCredentialStore::stores() const {
  std::lock_guard lock(mutex_);
  return stores_;
}

std::size_t MemoryCredentialStore::removes() const {
  std::lock_guard lock(mutex_);
  return removes_;
}

}  // namespace qv::app::auth::fake
