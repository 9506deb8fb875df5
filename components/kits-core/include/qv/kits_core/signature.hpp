// qv/kits_core/signature.hpp - checking a kit package's minisign signature.
//
// A kit release is signed with minisign: Ed25519 over the BLAKE2b-512 digest of the whole package
// (the prehashed "ED" form), plus a global signature over that signature and the trusted comment.
// The trusted comment must be exactly `kit_signed_message` of the game, version, target and
// package digest, so a signature made for one release cannot be replayed for another. Legacy
// signatures over the raw package ("Ed") are refused.
//
// Checks in order: the public key decodes ("Format"; another algorithm "Algorithm"); the signature
// text is a minisign signature file, or that file in standard Base64 ("Format"); the key ids match
// ("KeyId", before any package byte is read); the signature is prehashed ("Algorithm"); the package
// is read in 64 KiB blocks ("Format" on a read error); the signature and the global signature
// verify ("Signature"); the trusted comment equals the message byte for byte ("TrustedComment").
//
// Lives on: any thread (pure apart from reading the file it is given).
// Errors: qv::kits_core::SignatureFailure.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "qv/kits_core/error.hpp"
#include "qv/kits_core/kit_file.hpp"

namespace qv::kits_core {

// The four values the trusted comment names.
struct SignedRelease {
  std::string game_id;
  std::string version;
  std::string target;
  std::string sha256;
};

// "game_id:<id>\tversion:<v>\ttarget:<t>\tsha256:<hex>", values inserted as they are.
[[nodiscard]] std::string kit_signed_message(const SignedRelease& release);

// `signature_text`: the signature file's text or its Base64, white space around it ignored.
// `public_key_text`: the 56-character Base64 key, or a minisign public key file's text.
[[nodiscard]] std::expected<void, SignatureFailure> verify_kit_signature(const KitFile& package,
                                                                         std::string_view signature_text,
                                                                         std::string_view public_key_text,
                                                                         const SignedRelease& release);

}  // namespace qv::kits_core
