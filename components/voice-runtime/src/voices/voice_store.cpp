// qv/voice_runtime/voices/voice_store.cpp - the resolution context and voice folders.
#include "qv/voice_runtime/voices/voice_store.hpp"

#include "qv/voice_core/voice_id.hpp"

#include <fmt/format.h>

namespace qv::voice_runtime {

// Builds the store that voice resolution works with and maps a voice id to its folder, refusing
// unfit ids.
VoiceStore VoiceStore::open(std::filesystem::path voices_dir) {
  VoiceStore store;
  // The key path is built before voices_dir is moved from on the next line; swapping them would
  // build it from a moved-from path.
  store.key = std::make_shared<InstallKeyCell>(voices_dir / ".install-key");
  store.voices_dir = std::move(voices_dir);
  return store;
}

std::expected<std::filesystem::path, voice_core::VoiceError> profile_dir(const std::filesystem::path& voices_dir,
                                                                         std::string_view id) {
  // The id becomes a path component, so it is checked before the join.
  if (!voice_core::is_valid_voice_id(id)) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput, fmt::format("id no apto: {}", id)));
  }
  return voices_dir / id;
}

}  // namespace qv::voice_runtime
