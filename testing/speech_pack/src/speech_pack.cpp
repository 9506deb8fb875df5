// testing/speech_pack/src/speech_pack.cpp - the synthetic pack's files, its catalogue and its routes.
#include "qv/testing/speech_pack.hpp"

#include <fstream>
#include <iterator>
#include <tuple>

#include <nlohmann/json.hpp>

#include "qv/testing/temp_folder.hpp"
#include "qv/voice_core/deployment.hpp"
#include "qv/voice_engine/digest.hpp"
#include "qv/voice_engine/model_files.hpp"

namespace qv::testing {
namespace {

// Builds the pack once and serves, describes or installs it from memory afterwards. `make` writes
// the two files in a temporary folder, reads them back and keeps the bytes in `files_`, which no
// method changes later. The catalogue, the routes and `install` derive names, sizes and digests
// from those same bytes, so what a client downloads or finds on disk matches what the catalogue
// promises. Failures come back as text in the `std::expected`.
std::expected<std::string, std::string> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// For "ana" the id is "builtin:es:ana", while `pack_voice` carries the bare name and has to be one
// of the voices `make` puts in the voices file.
nlohmann::json voice(const std::string& name, const std::string& gender, bool is_default) {
  return {{"id", "builtin:es:" + name},
          {"lang", "es"},
          {"gender", gender},
          {"pack_voice", name},
          {"native", true},
          {"license", "cc0"},
          {"attribution", name},
          {"source_url", "https://example.org/" + name},
          {"default", is_default}};
}

}  // namespace

std::expected<SpeechPack, std::string> SpeechPack::make(const ModelOptions& model) {
  const TempFolder folder("qv-speech-pack-");
  VoicesOptions voices;
  // The voices take their dimension and layer count from the model, so the two files of the pack
  // agree for whatever options the caller picks.
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices = {{"ana", 100, voice_native_sys::DType::F32}, {"luis", 100, voice_native_sys::DType::F32}};
  if (auto written = write_model(folder / "es-fast.gguf", model); !written) {
    return std::unexpected("model: " + written.error());
  }
  if (auto written = write_voices(folder / "es-fast-voices.bin", voices); !written) {
    return std::unexpected("voices: " + written.error());
  }
  SpeechPack pack;
  // The ids are repeated as literals in the language's pack entry of `catalog`; a change here has
  // to be made there too, or the entry points at a model that is not listed.
  for (const auto& [id, name, kind] : {std::tuple{"es.fast.model", "es-fast.gguf", "tts_model"},
                                       std::tuple{"es.fast.voices", "es-fast-voices.bin", "tts_voices"}}) {
    auto bytes = read_all(folder / name);
    if (!bytes) return std::unexpected(bytes.error());
    pack.files_.push_back({id, name, kind, std::move(*bytes)});
  }
  return pack;
}

std::uint64_t SpeechPack::total_bytes() const {
  std::uint64_t total = 0;
  for (const PackFile& file : files_) total += file.bytes.size();
  return total;
}

std::string SpeechPack::catalog() const {
  const std::string cdn(voice_core::deployment().cdn_host);
  nlohmann::json models = nlohmann::json::array();
  for (const PackFile& file : files_) {
    models.push_back({{"id", file.id},
                      {"file", file.name},
                      {"url", "https://" + cdn + "/m/" + file.name},
                      {"sha256", voice_engine::sha256_hex(file.bytes)},
                      {"size", file.bytes.size()},
                      {"license", "apache-2.0"},
                      {"attribution", "Quorvane"},
                      {"kind", file.kind},
                      {"lang", "es"}});
  }
  // In nlohmann's brace syntax a list of pairs that begin with a string becomes an object, so the
  // extra pair of braces around the single language and the single pack is what makes each an
  // array of one. `kCatalogEtag` is this catalogue version in quotes, so the two change together.
  const nlohmann::json document = {
      {"schema", 1},
      {"catalog_version", "2026.12.17"},
      {"languages",
       {{{"code", "es"},
         {"name", "Español"},
         {"enabled", true},
         {"packs", {{{"quality", "fast"}, {"model", "es.fast.model"}, {"voices", "es.fast.voices"}}}}}}},
      {"models", models},
      {"voices", {voice("ana", "female", true), voice("luis", "male", false)}},
      {"asr", nlohmann::json::array()}};
  return document.dump();
}

void SpeechPack::serve_catalog(FakeCloud& cloud) const {
  cloud.on("GET", "/v1/voice/catalog").reply(200, catalog()).header("ETag", std::string(kCatalogEtag));
}

void SpeechPack::serve_files(FakeCloud& hub) const {
  for (const PackFile& file : files_) {
    // The path repeats the one in the catalogue's "url", so only the host differs between the
    // advertised address and this route.
    hub.on("GET", "/m/" + file.name).reply_ranged(file.bytes).header("Content-Type", "application/octet-stream");
  }
}

void SpeechPack::serve(FakeCloud& cloud) const {
  serve_catalog(cloud);
  serve_files(cloud);
}

std::expected<void, std::string> SpeechPack::install(const std::filesystem::path& voice_dir) const {
  std::error_code error;
  // Creating "models" also creates `voice_dir` when it is absent, and folders that already exist
  // are no error.
  std::filesystem::create_directories(voice_dir / "models", error);
  if (error) return std::unexpected(voice_dir.string() + ": " + error.message());
  if (!(std::ofstream(voice_dir / "catalog.json") << catalog())) return std::unexpected(std::string("catalog.json"));
  for (const PackFile& file : files_) {
    const std::filesystem::path path = voice_dir / "models" / file.name;
    // The temporary stream is destroyed at the end of the condition, which closes the file before
    // its stamp is written. A failure returns at once and leaves the files written so far in
    // place.
    if (!(std::ofstream(path, std::ios::binary) << file.bytes)) return std::unexpected("cannot write " + path.string());
    if (auto stamped = voice_engine::write_stamp(path, voice_engine::sha256_hex(file.bytes)); !stamped) {
      return std::unexpected(stamped.error().display());
    }
  }
  return {};
}

}  // namespace qv::testing
