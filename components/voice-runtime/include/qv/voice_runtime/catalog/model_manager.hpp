// qv/voice_runtime/catalog/model_manager.hpp - what finds, checks and downloads the model files.
//
// One per runtime, copied wherever model files are looked at: the models folder, the downloader
// (its HTTP client with the voice user agent, 30 s timeouts, the 1 s, 4 s, 15 s retries, the base
// URL without trailing "/" and the per-file registry), the catalogue in force, the event sink for
// download progress and the registry of running language downloads.
// Lives on: any thread (every member is shared and guards itself).
// Errors: qv::voice_core::VoiceError (Io when the HTTP client cannot be made).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_engine/model_download.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv::voice_runtime {

class EventSink;

struct ModelManager {
  std::filesystem::path models_dir;
  std::shared_ptr<voice_engine::ModelDownloader> downloader;
  std::shared_ptr<CatalogStore> catalog;
  std::shared_ptr<EventSink> sink;
  std::shared_ptr<LanguageDownloads> downloads = std::make_shared<LanguageDownloads>();
};

// The downloader of a model manager; it opens no connection until a download runs.
[[nodiscard]] std::expected<std::shared_ptr<voice_engine::ModelDownloader>, voice_core::VoiceError> make_model_downloader(
    const std::filesystem::path& models_dir, const std::optional<std::string>& base_url);

}  // namespace qv::voice_runtime
