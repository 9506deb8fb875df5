// qv/voice_runtime/voices/voice_files.hpp - rewriting a cloned voice's records as one signed set.
//
// A rewrite never leaves a voice that its own attestation refuses: every covered name is checked
// and every covered file hashed (the new records from their bytes in memory) before anything is
// replaced; then the new records and the new attestation go to "<name>.json.tmp" files, and only
// then are they renamed into place, the attestation last. A use of the voice that finds a complete
// set of temporaries whose attestation verifies finishes the renames, so an interrupted rewrite
// heals instead of bricking the voice.
// Lives on: the caller's thread; writers hold the store's profiles write lock (finish_interrupted_write
// takes it itself).
// Errors: qv::voice_core::VoiceError (InvalidInput "perfil {id}: {reason}", "archivo no apto: {name}",
// "clone.json inválido", "id no apto: {id}"; Io from files and the key).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/voice_profile.hpp"
#include "qv/voice_runtime/voices/clone_info.hpp"
#include "qv/voice_runtime/voices/records.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <expected>
#include <filesystem>

namespace qv::voice_runtime {

// New "profile.json" and "attestation.json"; the folder's "clone.json", if any, stays and is covered.
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_voice_profile(const VoiceStore& store,
                                                                              const voice_core::VoiceProfile& profile,
                                                                              const Capture& capture);

// New "clone.json", "profile.json" and "attestation.json".
[[nodiscard]] std::expected<void, voice_core::VoiceError> write_clone_info(const VoiceStore& store,
                                                                           const voice_core::VoiceProfile& profile,
                                                                           const CloneInfo& info,
                                                                           const Capture& capture);

// Finishes the renames of a complete, verifying set of temporaries in `voice_folder`; does nothing
// otherwise (an incomplete set stays until the next rewrite truncates it).
void finish_interrupted_write(const VoiceStore& store, const std::filesystem::path& voice_folder);

}  // namespace qv::voice_runtime
