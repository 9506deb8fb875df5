// qv/voice_runtime/catalog/language_removal.cpp - a language's files removed, shared ones kept.
#include "qv/voice_runtime/catalog/language_removal.hpp"

#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/catalog_validation.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"

namespace qv::voice_runtime {
namespace {

// Deletes a language's model files and returns the bytes freed, keeping files that something else
// still uses. The kept names come from entries of other languages and from all speech recognition
// and dsp entries; remove_language_files then walks language_files and skips those names. Sharing
// is judged by file name alone.
void add_others(const voice_core::Catalog& catalog, voice_core::Lang lang, std::set<std::string>& names) {
  for (const auto& model : catalog.models) {
    if (model.lang != voice_core::lang_code(lang)) names.insert(model.file.file);
  }
  for (const auto& asr : catalog.asr) names.insert(asr.file.file);
  for (const auto& dsp : catalog.dsp) names.insert(dsp.file.file);
}

// The bytes a removal frees: the partial size of a partial download, the file's size otherwise.
std::uint64_t bytes_on_disk(const voice_engine::ModelFileStatus& status) {
  return status.state == voice_engine::ModelFileState::Missing ? 0 : status.bytes;
}

}  // namespace

std::set<std::string> files_kept_for_others(const CatalogStore& store, voice_core::Lang lang) {
  std::set<std::string> names;
  // Both catalogues are read because language_files draws on both: a file that another language
  // uses in just one of them must still be kept.
  add_others(*catalog_snapshot(store), lang, names);
  add_others(voice_core::build_builtin_catalog(), lang, names);
  return names;
}

std::expected<std::uint64_t, voice_core::VoiceError> remove_language_files(const CatalogStore& store,
                                                                          const std::filesystem::path& models_dir,
                                                                          voice_core::Lang lang) {
  const std::set<std::string> kept = files_kept_for_others(store, lang);
  std::uint64_t freed = 0;
  for (const auto& entry : language_files(store, lang)) {
    // A skipped entry is not an error and adds nothing to the total.
    if (kept.contains(entry.file) || !voice_core::is_safe_file_name(entry.file)) continue;
    // Must be measured before the removal, since a missing file counts as 0.
    const std::uint64_t bytes = bytes_on_disk(voice_engine::verify_model(models_dir, entry));
    if (auto removed = voice_engine::remove_model_files(models_dir, entry); !removed) {
      // The first failure ends the loop. Files removed before it stay removed, and their byte
      // count is not returned.
      return std::unexpected(removed.error());
    }
    freed += bytes;
  }
  return freed;
}

}  // namespace qv::voice_runtime
