// auth/linux/secret_service_store.cpp - the refresh-token item through libsecret.
#include "auth/linux/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace qv::app::auth {

namespace {

// Reads, stores and clears one password item through libsecret's synchronous calls. The three
// operations pass the same schema and the same service and account pair, which is what makes them
// meet on one item. Each gives libsecret an empty GError slot and, when it comes back set, turns
// it into a keyring error that also frees it.
const SecretSchema* token_schema() {
  // Static, so the pointer stays valid after the return. The entry with the null name ends the
  // attribute list.
  static const SecretSchema schema = {
      "com.quorvane.agent.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes the GError, answers its message (or a fixed text) and frees it.
platform::PlatformError keyring_error(GError* error) {
  // The text belongs to the GError, so it is copied before the error is freed.
  std::string message = error != nullptr && error->message != nullptr ? error->message : "error desconocido";
  if (error != nullptr) g_error_free(error);
  return platform::PlatformError::keyring(std::move(message));
}

const std::string kService(kCredentialService);
const std::string kAccount(kCredentialAccount);

}  // namespace

std::expected<std::optional<std::string>, platform::PlatformError> SecretServiceStore::read() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(token_schema(), nullptr, &error, "service", kService.c_str(), "account",
                                              kAccount.c_str(), nullptr);
  // Checked before the secret, because a null secret without an error means that no item was
  // found.
  if (error != nullptr) return std::unexpected(keyring_error(error));
  if (secret == nullptr) return std::nullopt;
  // The buffer is the caller's to release through secret_password_free, so the text is copied out
  // first.
  std::string out(secret);
  secret_password_free(secret);
  return out;
}

std::expected<void, platform::PlatformError> SecretServiceStore::store(std::string_view secret) {
  // A string_view need not end in a null byte, which the C call relies on.
  const std::string text(secret);
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, "Quorvane refresh-token", text.c_str(),
                                 nullptr, &error, "service", kService.c_str(), "account", kAccount.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(keyring_error(error));
  if (stored == FALSE) return std::unexpected(platform::PlatformError::keyring("no se pudo guardar"));
  return {};
}

std::expected<void, platform::PlatformError> SecretServiceStore::remove() {
  GError* error = nullptr;
  // The result is ignored because it is also FALSE when no item matched; removing an absent item
  // therefore succeeds, and only a set error fails.
  secret_password_clear_sync(token_schema(), nullptr, &error, "service", kService.c_str(), "account",
                             kAccount.c_str(), nullptr);
  if (error != nullptr) return std::unexpected(keyring_error(error));
  return {};
}

}  // namespace qv::app::auth
