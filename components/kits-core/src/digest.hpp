// qv/kits_core/digest.hpp - streamed SHA-256 and BLAKE2b-512.
//
// Thin wrappers over OpenSSL's EVP interface, so no other file includes OpenSSL.
//
// Lives on: a Digest belongs to one owner.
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

}  // namespace qv::kits_core::detail
