// qv/updates_core/verify.hpp - proving that an update package was signed by the update key for
// exactly the version its release announced.
//
// `verify_update` takes the package bytes, the signature (Base64 of a minisign signature file), the
// public key (Base64 of a two-line minisign public-key file) and the announced version. Prehashed
// ("ED") and legacy ("Ed") signatures are both accepted. The trusted comment holds tab-separated
// items, one of them "version:<text>"; a signed "v1.2.3" or "1.02.3" matches an announced "1.2.3",
// texts that are not triples must match byte for byte, so an older signed package cannot pass for
// a newer release.
//
// Lives on: any thread (pure functions).
// Errors: VerifyError (BadEncoding, BadSignature, MissingVersion, VersionMismatch).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qv::updates_core {

struct VerifyError {
  // Values are only ever appended.
  enum class Kind : std::uint8_t { BadEncoding, BadSignature, MissingVersion, VersionMismatch };
  Kind kind = Kind::BadEncoding;
  std::string signed_version;     // VersionMismatch only: the text after "version:"
  std::string announced_version;  // VersionMismatch only

  friend bool operator==(const VerifyError&, const VerifyError&) = default;
};

// "BadEncoding", "BadSignature", "MissingVersion", or
// `VersionMismatch { signed: "1.4.0", announced: "1.4.1" }` with the texts escaped as in a debug dump.
[[nodiscard]] std::string verify_error_text(const VerifyError& error);

// Trimmed, strict standard Base64 (canonical padding) of UTF-8 text.
[[nodiscard]] std::expected<std::string, VerifyError> decode_base64_text(std::string_view text);

[[nodiscard]] std::expected<void, VerifyError> check_signed_version(std::string_view trusted_comment,
                                                                    std::string_view announced);

[[nodiscard]] std::expected<void, VerifyError> verify_update(std::span<const std::uint8_t> package,
                                                             std::string_view signature_text,
                                                             std::string_view public_key_text,
                                                             std::string_view announced_version);

}  // namespace qv::updates_core
