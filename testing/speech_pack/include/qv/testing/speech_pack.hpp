// qv/testing/speech_pack.hpp - a synthetic Spanish speech pack and the voice catalogue offering it.
//
// `SpeechPack::make` writes a model of testing/gguf and a voices file (voices "ana" and "luis")
// as the Spanish "fast" pack, "es-fast.gguf" and "es-fast-voices.bin", and keeps their bytes.
// `catalog` is a voice catalogue offering that pack, each file with its real SHA-256 and size at
// the deployment's CDN host under "/m/", "ana" the default voice. The files are served under "/m/"
// with byte ranges, the path of their CDN addresses, for an agent whose model downloads go to that
// server's base URL (QV_VOICE_MODELS_BASE_URL): `serve_files` on a server of their own,
// `serve_catalog` the catalogue (GET "/v1/voice/catalog" with the ETag `kCatalogEtag`), `serve`
// both on one server. `install` lays the catalogue and the files, stamped as verified, straight
// into a voice data folder, for runs that start with the pack on disk.
//
// Lives on: any thread (an immutable value once made).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/speech_model.hpp"

namespace qv::testing {

struct PackFile {
  std::string id;    // the catalogue id, "es.fast.model"
  std::string name;  // the file name, "es-fast.gguf"
  std::string kind;  // "tts_model" or "tts_voices"
  std::string bytes;
};

class SpeechPack {
 public:
  static constexpr std::string_view kCatalogEtag = "\"2026.12.17\"";

  // The pack of `model`, or why its files could not be written.
  [[nodiscard]] static std::expected<SpeechPack, std::string> make(const ModelOptions& model);

  [[nodiscard]] const std::vector<PackFile>& files() const { return files_; }
  [[nodiscard]] std::uint64_t total_bytes() const;
  [[nodiscard]] std::string catalog() const;
  void serve_catalog(FakeCloud& cloud) const;
  void serve_files(FakeCloud& hub) const;
  void serve(FakeCloud& cloud) const;
  // Writes "catalog.json" and "models/<file>" with their stamps below `voice_dir`.
  [[nodiscard]] std::expected<void, std::string> install(const std::filesystem::path& voice_dir) const;

 private:
  std::vector<PackFile> files_;
};

}  // namespace qv::testing
