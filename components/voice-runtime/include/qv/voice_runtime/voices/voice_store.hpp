// qv/voice_runtime/voices/voice_store.hpp - the context in which voice ids are resolved.
//
// The voices folder, the installation key cell, the profiles write lock that serialises every
// rewrite of a voice folder, the lock of "active.json" (whoever reads, changes and writes the
// file holds it for the whole sequence; an owner of several runtimes hands each the same one),
// and optionally the catalogue in force (without one, only the built-in voice table answers).
// Lives on: any thread (shared handles; see each member's own type).
// Errors: qv::voice_core::VoiceError (InvalidInput "id no apto: {id}") from profile_dir.
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/attest/install_key.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "qv/voice_runtime/guarded.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>

namespace qv::voice_runtime {

struct VoiceStore {
  std::filesystem::path voices_dir;
  std::shared_ptr<InstallKeyCell> key;
  std::shared_ptr<Guarded<std::monostate>> profiles_write_lock = std::make_shared<Guarded<std::monostate>>();
  std::shared_ptr<Guarded<std::monostate>> active_lock = std::make_shared<Guarded<std::monostate>>();
  std::shared_ptr<const CatalogStore> catalog;  // may be null

  // A store over `voices_dir` with its key cell at voices_dir/.install-key and no catalogue.
  [[nodiscard]] static VoiceStore open(std::filesystem::path voices_dir);
};

// voices/<id> for an id that VoiceId::parse accepts and that holds no ':'.
[[nodiscard]] std::expected<std::filesystem::path, voice_core::VoiceError> profile_dir(
    const std::filesystem::path& voices_dir, std::string_view id);

}  // namespace qv::voice_runtime
