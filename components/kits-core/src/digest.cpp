// qv/kits_core/digest.cpp - SHA-256 and BLAKE2b-512 over OpenSSL EVP.
#include "digest.hpp"

#include <openssl/evp.h>

#include <cstdlib>

#include "qv/text/encoding.hpp"

namespace qv::kits_core::detail {

struct Digest::Impl {
  EVP_MD_CTX* ctx = nullptr;
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A digest context that cannot be made means the crypto library is unusable; nothing sensible
// can continue, as with a failed allocation.
std::unique_ptr<Digest::Impl> Digest::make(const EVP_MD* md) {
  auto impl = std::make_unique<Impl>();
  impl->ctx = EVP_MD_CTX_new();
  if (impl->ctx == nullptr || md == nullptr || EVP_DigestInit_ex(impl->ctx, md, nullptr) != 1) std::abort();
  return impl;
}
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

Digest Digest::sha256() { return Digest(make(EVP_sha256())); }
Digest Digest::blake2b_512() { return Digest(make(EVP_blake2b512())); }

void Digest::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

std::vector<std::uint8_t> Digest::finish() {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(EVP_MD_CTX_get_size(impl_->ctx)));
  unsigned int length = 0;
  EVP_DigestFinal_ex(impl_->ctx, out.data(), &length);
  out.resize(length);
  return out;
}

std::string Digest::finish_hex() { return qv::text::hex_encode(finish()); }

}  // namespace qv::kits_core::detail
