// voice_engine/src/sha256.cpp - EVP digest context behind Sha256.
#include "sha256.hpp"

#include "qv/voice_engine/digest.hpp"

#include <openssl/evp.h>

#include <cstdlib>

namespace qv::voice_engine::detail {

// Computes SHA-256 through an OpenSSL context that Impl owns and frees. The constructor starts a
// digest, update feeds it in pieces, and finish_hex ends it and starts a new one, so an object can
// be reused. A moved-from object has no Impl and may only be assigned to or destroyed.
struct Sha256::Impl {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) { reset(); }
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::reset() {
  // Out of memory in the digest context is as fatal as everywhere else.
  if (impl_->ctx == nullptr || EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) != 1) std::abort();
}

void Sha256::update(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(impl_->ctx, digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xAF becomes "af".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  // A finalised context takes no more data until it is initialised again.
  reset();
  return out;
}

}  // namespace qv::voice_engine::detail

namespace qv::voice_engine {

std::string sha256_hex(std::string_view bytes) {
  detail::Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

}  // namespace qv::voice_engine
