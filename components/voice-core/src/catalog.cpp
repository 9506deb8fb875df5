// qv/voice_core/catalog.cpp - lookups over a catalogue.
#include "qv/voice_core/catalog.hpp"

namespace qv::voice_core {

// Answers lookups by walking the catalogue's lists from front to back. The pointers returned lead
// into those lists, so they hold only while the catalogue lives and its lists are not changed.
std::vector<const CatalogModel*> Catalog::models_for(Lang language) const {
  std::vector<const CatalogModel*> found;
  for (const CatalogModel& model : models) {
    if (model.lang == lang_code(language)) found.push_back(&model);
  }
  return found;
}

// Tries the wanted size, then the entry flagged as default, then the first entry. Only an empty
// list is an error, so the result may have another size than the one asked for.
std::expected<const CatalogAsr*, VoiceError> Catalog::model_for(AsrSize wanted) const {
  if (asr.empty()) return std::unexpected(VoiceError(Code::ModelMissing, "asr"));
  for (const CatalogAsr& entry : asr) {
    if (entry.size == wanted) return &entry;
  }
  for (const CatalogAsr& entry : asr) {
    if (entry.is_default) return &entry;
  }
  return &asr.front();
}

// Models come before speech recognition and processing files; with a duplicate id the first match
// wins.
const CatalogFile* Catalog::find_file(std::string_view id) const {
  for (const CatalogModel& model : models) {
    if (model.file.id == id) return &model.file;
  }
  for (const CatalogAsr& entry : asr) {
    if (entry.file.id == id) return &entry.file;
  }
  for (const CatalogDsp& entry : dsp) {
    if (entry.file.id == id) return &entry.file;
  }
  return nullptr;
}

const CatalogLanguage* Catalog::language(Lang wanted) const {
  for (const CatalogLanguage& entry : languages) {
    if (entry.code == lang_code(wanted)) return &entry;
  }
  return nullptr;
}

}  // namespace qv::voice_core
