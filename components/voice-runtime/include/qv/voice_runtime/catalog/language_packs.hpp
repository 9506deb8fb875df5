// qv/voice_runtime/catalog/language_packs.hpp - a language's files in the catalogue in force and
// how far they are downloaded.
//
// A pack is the model file and the voices file of one language at one quality. The status of a
// language asks `verify_model` of each file (which never hashes) and the registry of running
// language downloads; it never fails: what cannot be resolved is left out or counts as 0.
// Lives on: any thread (reads a catalogue snapshot; the downloads registry has its own lock).
// Errors: qv::voice_core::VoiceError (InvalidInput "el catálogo no ofrece {} en calidad {}").
#pragma once

#include "qv/json/value.hpp"
#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv::voice_runtime {

struct PackFiles {
  voice_core::CatalogFile model;
  voice_core::CatalogFile voices;
};

// The languages being downloaded, each with its cancel flag.
class LanguageDownloads {
 public:
  void add(voice_core::Lang lang, std::shared_ptr<std::atomic<bool>> cancel);
  // Adds the entry only when the language has none; false when it already had one.
  [[nodiscard]] bool try_add(voice_core::Lang lang, std::shared_ptr<std::atomic<bool>> cancel);
  void remove(voice_core::Lang lang);
  // Sets the cancel flag of the language's entry; false when there is none.
  [[nodiscard]] bool cancel(voice_core::Lang lang) const;
  [[nodiscard]] bool contains(voice_core::Lang lang) const;

 private:
  mutable std::mutex mutex_;  // guards the map for one lookup or change
  std::map<voice_core::Lang, std::shared_ptr<std::atomic<bool>>> running_;
};

[[nodiscard]] bool is_downloading(const LanguageDownloads& downloads, voice_core::Lang lang);

[[nodiscard]] std::expected<PackFiles, voice_core::VoiceError> resolve_pack(const CatalogStore& store,
                                                                           voice_core::Lang lang,
                                                                           voice_core::Quality quality);

// The catalogue's model files of the language, then the built-in ones whose file is not taken yet.
[[nodiscard]] std::vector<voice_core::CatalogFile> language_files(const CatalogStore& store, voice_core::Lang lang);

enum class QualityState : std::uint8_t { Unavailable = 0, NotDownloaded = 1, Partial = 2, Downloading = 3, Ready = 4 };

struct QualityStatus {
  voice_core::Quality quality = voice_core::Quality::Fast;
  std::uint64_t download_bytes = 0;
  std::uint64_t remaining_bytes = 0;
  QualityState state = QualityState::Unavailable;
};

struct LanguageStatus {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::string name;
  bool enabled = false;
  voice_core::Quality quality = voice_core::Quality::Fast;
  QualityState state = QualityState::Unavailable;
  std::uint64_t download_bytes = 0;
  std::uint64_t remaining_bytes = 0;
  std::uint64_t bytes_on_disk = 0;
  std::vector<QualityStatus> qualities;
  std::vector<voice_engine::ModelFileStatus> files;  // model first, voices second
};

// "unavailable", "not_downloaded", "partial", "downloading", "ready".
[[nodiscard]] std::string_view quality_state_name(QualityState state);

// The status as the voice service sends it: keys in declared order, a file's "bytes" only while
// it is partial.
[[nodiscard]] json::OrderedValue language_status_json(const LanguageStatus& status);

[[nodiscard]] LanguageStatus language_status(const CatalogStore& store, const std::filesystem::path& models_dir,
                                             const LanguageDownloads& downloads, voice_core::Lang lang,
                                             voice_core::Quality quality);

}  // namespace qv::voice_runtime
