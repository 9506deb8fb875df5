// qv/kits_core/minisign.hpp - reading minisign public keys and signature files.
//
// Public key: Base64 of "Ed", an 8-byte key id and the 32-byte Ed25519 key (a key file's text,
// "untrusted comment: ..." and then that line, is accepted too). Signature file, four lines:
//   untrusted comment: <text>
//   <Base64 of "ED" (prehashed) or "Ed" (legacy), the 8-byte key id, the 64-byte signature>
//   trusted comment: <text>
//   <Base64 of the 64-byte global signature over the signature and the trusted comment>
// Line ends may be "\n" or "\r\n".
//
// Lives on: any thread (pure functions).
// Errors: qv::kits_core::SignatureFailure (Format, Algorithm).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qv/kits_core/error.hpp"

namespace qv::kits_core::detail {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

[[nodiscard]] std::expected<MinisignPublicKey, SignatureFailure> parse_minisign_public_key(std::string_view text);
[[nodiscard]] std::expected<MinisignSignature, SignatureFailure> parse_minisign_signature(std::string_view text);

}  // namespace qv::kits_core::detail
