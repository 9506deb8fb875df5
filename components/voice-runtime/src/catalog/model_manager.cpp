// qv/voice_runtime/catalog/model_manager.cpp - the model manager's downloader.
#include "qv/voice_runtime/catalog/model_manager.hpp"

#include "qv/voice_runtime/catalog/catalog_source.hpp"

namespace qv::voice_runtime {

// Builds the downloader from the models directory, an optional base address and the catalogue's
// user agent, and passes on any error from its creation.
std::expected<std::shared_ptr<voice_engine::ModelDownloader>, voice_core::VoiceError> make_model_downloader(
    const std::filesystem::path& models_dir, const std::optional<std::string>& base_url) {
  voice_engine::DownloaderOptions options;
  options.models_dir = models_dir;
  if (base_url) {
    // A base ending in two slashes loses both, and one made only of slashes becomes empty. Without
    // a base, the option keeps its default.
    std::string trimmed = *base_url;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    options.base_url = std::move(trimmed);
  }
  options.user_agent = std::string(kCatalogUserAgent);
  return voice_engine::ModelDownloader::create(std::move(options));
}

}  // namespace qv::voice_runtime
