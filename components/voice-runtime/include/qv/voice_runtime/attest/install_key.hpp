// qv/voice_runtime/attest/install_key.hpp - the per-installation key that signs cloned voices.
//
// 32 random bytes kept in ".install-key" of the voices folder as 64 lower-case hex digits, mode
// 0600. A new key is written whole to a private temporary, flushed, and then linked to its name,
// so a crash or a full disk never leaves a short key, and of two processes creating it at once the
// loser reads the winner's key. The cell loads it once per process; it is never logged.
// Lives on: any thread (the cell's lock serialises loading and creation).
// Errors: qv::voice_core::VoiceError (Io "clave envenenada", "clave de instalación inválida: {path}",
// "rng: {}", system texts).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/attest/digest.hpp"
#include "qv/voice_runtime/guarded.hpp"

#include <expected>
#include <filesystem>
#include <optional>

namespace qv::voice_runtime {

class InstallKeyCell {
 public:
  explicit InstallKeyCell(std::filesystem::path key_path) : path_(std::move(key_path)) {}

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] Guarded<std::optional<Key32>>& slot() { return key_; }

 private:
  std::filesystem::path path_;
  Guarded<std::optional<Key32>> key_;
};

[[nodiscard]] std::expected<Key32, voice_core::VoiceError> installation_key(InstallKeyCell& cell);

}  // namespace qv::voice_runtime
