// shell/config/updater_key.hpp - the updater's public-key setting.
//
// The updater plugin's "pubkey" setting is the Base64 text of a minisign public-key file: an
// "untrusted comment:" line that ends with the key's 16-hex-digit id, then the key line (Base64 of
// "Ed", the 8-byte key id and the 32-byte Ed25519 key). The value comes from the build setting
// QV_UPDATER_PUBKEY_FILE; the private key is never part of the program or its sources.
//
// Lives on: any thread (pure functions).
// Errors: qv::app::shell_config::Error (Code::InvalidPublicKey).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/config/error.hpp"

namespace qv::app::shell_config {

// The setting for a key file's text (its bytes as they are, Base64-encoded).
[[nodiscard]] std::string public_key_setting(std::string_view key_file_text);

// Refuses a setting that is not strict Base64, not two lines, whose key line is not an Ed25519
// minisign key, or whose comment does not end with that key's id.
[[nodiscard]] std::expected<void, Error> check_public_key_setting(std::string_view setting);

}  // namespace qv::app::shell_config
