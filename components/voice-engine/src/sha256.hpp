// voice_engine/src/sha256.hpp - streamed SHA-256 over OpenSSL, so no other file includes it.
//
// Lives on: one owner.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::voice_engine::detail {

class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::string_view bytes);
  // 64 lower-case hex digits; the state starts again afterwards.
  [[nodiscard]] std::string finish_hex();
  void reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::voice_engine::detail
