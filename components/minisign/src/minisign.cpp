// qv/minisign/minisign.cpp - minisign key and signature file formats, and their Ed25519 checks.
#include "qv/minisign/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "qv/text/encoding.hpp"
#include "qv/text/unicode.hpp"

namespace qv::minisign {
namespace {

// Turns minisign key and signature texts into fixed-size values and checks Ed25519 signatures with
// them. Both parsers trim the text, decode base64 and test the exact byte length before they look
// at the algorithm letters, so a wrong length reports Format, not Algorithm. When a parsed
// signature is marked prehashed, the caller runs prehash over the data and passes the digest to
// signature_holds. The trusted comment has its own check, over the same parsed signature.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The views point into `text`, which must outlive them. A final newline yields one more, empty
// line ("a\n" gives "a" and ""), so callers trim before they count lines.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

bool ed25519_verify(std::span<const std::uint8_t, 32> public_key, std::span<const std::uint8_t, 64> signature,
                    std::span<const std::uint8_t> message) {
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size());
  if (key == nullptr) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool valid = false;
  // Ed25519 does its own hashing, so the digest argument stays null and the whole message goes in
  // one call.
  if (ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1) {
    // Only 1 means a match; a mismatch and an internal error both end as false.
    valid = EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
  }
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return valid;
}

// N comes from the destination array and `bytes` is not checked here: callers must first ensure at
// + N <= bytes.size().
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

}  // namespace

std::expected<PublicKey, FormatError> parse_public_key(std::string_view text) {
  std::string_view line = qv::text::trim(text);
  if (line.starts_with(kUntrusted)) {
    const auto all = lines(line);
    if (all.size() != 2) return std::unexpected(FormatError::Format);
    line = qv::text::trim(all[1]);
  }
  const auto bytes = qv::text::base64_decode(line);
  // 42 bytes: 2 algorithm letters, the key id from offset 2, then the 32-byte key from offset 10.
  if (!bytes || bytes->size() != 42) return std::unexpected(FormatError::Format);
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected(FormatError::Algorithm);
  PublicKey key;
  copy_into(key.key_id, *bytes, 2);
  copy_into(key.key, *bytes, 10);
  return key;
}

std::expected<Signature, FormatError> parse_signature(std::string_view text) {
  const auto all = lines(qv::text::trim(text));
  if (all.size() != 4 || !all[0].starts_with(kUntrusted) || !all[2].starts_with(kTrusted)) {
    return std::unexpected(FormatError::Format);
  }
  const auto signature = qv::text::base64_decode(all[1]);
  const auto global = qv::text::base64_decode(all[3]);
  // The first blob has the key's layout with a 64-byte signature at offset 10, hence 74; the
  // second is a bare signature.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) {
    return std::unexpected(FormatError::Format);
  }
  Signature out;
  const char a = static_cast<char>((*signature)[0]);
  const char b = static_cast<char>((*signature)[1]);
  if (a != 'E' || (b != 'D' && b != 'd')) return std::unexpected(FormatError::Algorithm);
  out.prehashed = b == 'D';
  copy_into(out.key_id, *signature, 2);
  copy_into(out.signature, *signature, 10);
  out.trusted_comment = std::string(all[2].substr(kTrusted.size()));
  std::copy(global->begin(), global->end(), out.global_signature.begin());
  return out;
}

// A digest that cannot be computed means the crypto library is unusable; nothing sensible can
// continue, as with a failed allocation.
std::array<std::uint8_t, 64> prehash(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> out{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_blake2b512(), nullptr) != 1 || length != 64) {
    std::abort();
  }
  return out;
}

bool signature_holds(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> signed_data) {
  return ed25519_verify(key.key, signature.signature, signed_data);
}

bool global_signature_holds(const PublicKey& key, const Signature& signature) {
  // The signed message is the 64 raw signature bytes followed directly by the comment without its
  // prefix, so changing either one breaks the check.
  std::vector<std::uint8_t> message(signature.signature.begin(), signature.signature.end());
  message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  return ed25519_verify(key.key, signature.global_signature, message);
}

}  // namespace qv::minisign
