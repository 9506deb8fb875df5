// qv/kits_core/signature.cpp - verifying a package against its minisign signature.
#include "qv/kits_core/signature.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "digest.hpp"
#include "qv/minisign/minisign.hpp"
#include "qv/text/encoding.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::kits_core {
namespace {

// Accepts a package only if its minisign signature holds and its trusted comment names exactly the
// expected release. The key and signature texts are parsed first, then the file is hashed in
// blocks, and both signatures are checked before the comment is compared. The cheap refusals come
// before the hashing, so a wrong key id costs no read of the package.
constexpr std::string_view kUntrusted = "untrusted comment:";

// The signature file's text: as given, or decoded from its Base64 form.
std::expected<std::string, SignatureFailure> signature_file_text(std::string_view given) {
  // The comment prefix tells the two forms apart. Anything without it is taken as Base64 of the
  // whole signature file.
  const std::string_view trimmed = qv::text::trim(given);
  if (trimmed.starts_with(kUntrusted)) return std::string(trimmed);
  const auto bytes = qv::text::base64_decode(trimmed);
  if (!bytes) return std::unexpected(SignatureFailure::Format);
  std::string text(bytes->begin(), bytes->end());
  if (!qv::text::is_valid_utf8(text)) return std::unexpected(SignatureFailure::Format);
  return text;
}

SignatureFailure format_failure(minisign::FormatError error) {
  return error == minisign::FormatError::Algorithm ? SignatureFailure::Algorithm : SignatureFailure::Format;
}

}  // namespace

// This must match the signed trusted comment byte for byte, so a change of field order, names or
// tabs would make existing signatures fail.
std::string kit_signed_message(const SignedRelease& r) {
  return fmt::format("game_id:{}\tversion:{}\ttarget:{}\tsha256:{}", r.game_id, r.version, r.target, r.sha256);
}

std::expected<void, SignatureFailure> verify_kit_signature(const KitFile& package, std::string_view signature_text,
                                                           std::string_view public_key_text,
                                                           const SignedRelease& release) {
  const auto key = minisign::parse_public_key(public_key_text);
  if (!key) return std::unexpected(format_failure(key.error()));
  const auto text = signature_file_text(signature_text);
  if (!text) return std::unexpected(text.error());
  const auto signature = minisign::parse_signature(*text);
  if (!signature) return std::unexpected(format_failure(signature.error()));
  // The key id is only a label that gives a clearer failure; the proof is the signature check
  // below.
  if (signature->key_id != key->key_id) return std::unexpected(SignatureFailure::KeyId);
  // A legacy signature covers the file's own bytes, while only the BLAKE2b-512 digest is computed
  // here.
  if (!signature->prehashed) return std::unexpected(SignatureFailure::Algorithm);

  detail::Digest digest = detail::Digest::blake2b_512();
  // A fixed 64 KiB block keeps memory use independent of the package size.
  std::vector<std::uint8_t> block(65536);
  std::uint64_t offset = 0;
  while (true) {
    const auto n = package.read_at(offset, block);
    if (!n) return std::unexpected(SignatureFailure::Format);
    if (*n == 0) break;
    digest.update(std::span(block).first(*n));
    offset += *n;
  }
  const std::vector<std::uint8_t> prehash = digest.finish();
  // The first check ties the key to the package bytes, the second to the trusted comment. Without
  // the second, the comment compared next could have been altered.
  if (!minisign::signature_holds(*key, *signature, prehash) || !minisign::global_signature_holds(*key, *signature)) {
    return std::unexpected(SignatureFailure::Signature);
  }
  // Keeps a validly signed package from passing as another game, version or target.
  if (signature->trusted_comment != kit_signed_message(release)) {
    return std::unexpected(SignatureFailure::TrustedComment);
  }
  return {};
}

}  // namespace qv::kits_core
