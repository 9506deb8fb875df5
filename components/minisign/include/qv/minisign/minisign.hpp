// qv/minisign/minisign.hpp - reading minisign public keys and signature files, and checking them.
//
// Public key: Base64 of "Ed", an 8-byte key id and the 32-byte Ed25519 key (a key file's text,
// "untrusted comment: ..." and then that line, is accepted too). Signature file, four lines:
//   untrusted comment: <text>
//   <Base64 of "ED" (prehashed) or "Ed" (legacy), the 8-byte key id, the 64-byte signature>
//   trusted comment: <text>
//   <Base64 of the 64-byte global signature over the signature and the trusted comment>
// Line ends may be "\n" or "\r\n".
//
// A prehashed signature signs the BLAKE2b-512 digest of the data, a legacy one the data itself;
// the caller hands `signature_holds` whichever of the two the signature line names.
//
// Lives on: any thread (pure functions).
// Errors: qv::minisign::FormatError (Format, Algorithm).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qv::minisign {

// Format: the text is not a well-formed key or signature file; Algorithm: it names another
// algorithm than Ed25519 ("Ed"/"ED").
enum class FormatError : std::uint8_t { Format, Algorithm };

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

[[nodiscard]] std::expected<PublicKey, FormatError> parse_public_key(std::string_view text);
[[nodiscard]] std::expected<Signature, FormatError> parse_signature(std::string_view text);

// The BLAKE2b-512 digest that a prehashed signature signs.
[[nodiscard]] std::array<std::uint8_t, 64> prehash(std::span<const std::uint8_t> data);

// True when the signature line verifies over `signed_data` (the prehash or the raw data) with `key`.
[[nodiscard]] bool signature_holds(const PublicKey& key, const Signature& signature,
                                   std::span<const std::uint8_t> signed_data);

// True when the global signature verifies over the signature bytes followed by the trusted comment.
[[nodiscard]] bool global_signature_holds(const PublicKey& key, const Signature& signature);

}  // namespace qv::minisign
