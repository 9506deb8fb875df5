// qv/voice_runtime/catalog/language_removal.hpp - deleting a language's model files.
//
// The files of a language are its model entries in the catalogue in force and in the built-in
// catalogue (each file name once). A file that any other entry of either catalogue also names (a
// pack of another language, a speech-recognition or processing entry) stays. Each removed file
// takes its stamp and its partial download with it; the bytes counted are those of the files
// actually removed (the partial size for a partial download). An entry whose file name is not a
// plain file name removes nothing and counts nothing.
// Lives on: any thread (file-system work; the caller has stopped the language's download).
// Errors: qv::voice_core::VoiceError (Io from the first removal that fails; what was removed
// before it stays removed).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <string>

namespace qv::voice_runtime {

// The file names that entries of both catalogues name outside `lang`'s own model entries.
[[nodiscard]] std::set<std::string> files_kept_for_others(const CatalogStore& store, voice_core::Lang lang);

// Removes the language's files that no other entry names; the bytes removed.
[[nodiscard]] std::expected<std::uint64_t, voice_core::VoiceError> remove_language_files(
    const CatalogStore& store, const std::filesystem::path& models_dir, voice_core::Lang lang);

}  // namespace qv::voice_runtime
