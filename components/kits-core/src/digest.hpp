// qv/kits_core/digest.hpp - streamed SHA-256 and BLAKE2b-512, and Ed25519 verification.
//
// Thin wrappers over OpenSSL's EVP interface, so no other file includes OpenSSL.
//
// Lives on: a Digest belongs to one owner; ed25519_verify any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct evp_md_st;

namespace qv::kits_core::detail {

class Digest {
 public:
  [[nodiscard]] static Digest sha256();
  [[nodiscard]] static Digest blake2b_512();

  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  ~Digest();

  void update(std::span<const std::uint8_t> bytes);
  // The digest; the object is spent afterwards.
  [[nodiscard]] std::vector<std::uint8_t> finish();
  [[nodiscard]] std::string finish_hex();

 private:
  struct Impl;
  explicit Digest(std::unique_ptr<Impl> impl);
  static std::unique_ptr<Impl> make(const evp_md_st* md);
  std::unique_ptr<Impl> impl_;
};

// True when `signature` (64 bytes) is a valid Ed25519 signature of `message` by `public_key` (32 bytes).
[[nodiscard]] bool ed25519_verify(std::span<const std::uint8_t, 32> public_key,
                                  std::span<const std::uint8_t, 64> signature,
                                  std::span<const std::uint8_t> message);

}  // namespace qv::kits_core::detail
