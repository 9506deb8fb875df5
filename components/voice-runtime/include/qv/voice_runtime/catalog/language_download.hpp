// qv/voice_runtime/catalog/language_download.hpp - downloading a language's pack at a quality.
//
// One download per language at a time, whatever its quality: the language's entry in the
// registry of running downloads lives from the start to the end of `download_language`, and a
// second download of the same language fails at once without touching the first. The pack's two
// files (model first) are fetched one after the other, each on a thread of its own named
// "voice-download" (the file download drives an event loop of its own, which a thread of the
// blocking pool must not); every progress report becomes a download event carrying the pack's
// offset and total. Cancelling sets the entry's flag; the running file then ends Cancelled.
// Lives on: the calling thread, which it blocks until the download ends.
// Errors: qv::voice_core::VoiceError (Download "<code> ya se está descargando", "el hilo de
// descarga terminó con pánico"; Io "hilo de descarga: {}"; the pack's InvalidInput; the file
// download's Download, ModelCorrupt, Io and Cancelled).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_runtime/catalog/model_manager.hpp"

#include <expected>

namespace qv::voice_runtime {

[[nodiscard]] std::expected<void, voice_core::VoiceError> download_language(const ModelManager& models,
                                                                           voice_core::Lang lang,
                                                                           voice_core::Quality quality);

}  // namespace qv::voice_runtime
