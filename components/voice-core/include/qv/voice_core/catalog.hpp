// qv/voice_core/catalog.hpp - the catalogue of models, packs and voices, and lookups over it.
//
// A `Catalog` lists every downloadable file (speech models, voices files, speech-recognition and
// audio-processing models), the packs that pair a speech model with a voices file per language
// and quality, and the voices of every language. The built-in one comes from builtin_catalog.hpp;
// the voice pipeline reads fetched ones. Packs name their files by the entries' ids.
// Lives on: any thread (plain values).
// Errors: qv::voice_core::VoiceError (ModelMissing) from `model_for`.
#pragma once

#include "qv/json/shape.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_core/voice_profile.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv::voice_core {

// Values are only ever appended.
enum class ModelKind : std::uint8_t { TtsModel = 0, TtsVoices = 1, Asr = 2, Denoise = 3, SpeakerEmbedding = 4 };

constexpr auto json_shape(std::type_identity<ModelKind>) {
  return json::enumeration<ModelKind>({{"tts_model", ModelKind::TtsModel},
                                       {"tts_voices", ModelKind::TtsVoices},
                                       {"asr", ModelKind::Asr},
                                       {"denoise", ModelKind::Denoise},
                                       {"speaker_embedding", ModelKind::SpeakerEmbedding}});
}

enum class VoiceLicence : std::uint8_t { Cc0 = 0, CcBy40 = 1 };

constexpr auto json_shape(std::type_identity<VoiceLicence>) {
  return json::enumeration<VoiceLicence>({{"cc0", VoiceLicence::Cc0}, {"cc_by_4_0", VoiceLicence::CcBy40}});
}

enum class AsrSize : std::uint8_t { Base = 0, Small = 1 };
enum class DspKind : std::uint8_t { Denoiser = 0, SpeakerEmbedding = 1 };

// One downloadable file.
struct CatalogFile {
  std::string id;    // dotted catalogue id: "es.fast.model"
  std::string file;  // name in the models folder
  std::string url;
  std::string sha256;  // 64 lower-case hex digits
  std::uint64_t size = 0;
  std::string license;
  std::string attribution;

  friend bool operator==(const CatalogFile&, const CatalogFile&) = default;
};

struct CatalogModel {
  CatalogFile file;
  ModelKind kind = ModelKind::TtsModel;
  std::string lang;  // the language's code

  friend bool operator==(const CatalogModel&, const CatalogModel&) = default;
};

struct CatalogPack {
  Quality quality = Quality::Fast;
  std::string model;   // id of the speech model entry
  std::string voices;  // id of the voices entry

  friend bool operator==(const CatalogPack&, const CatalogPack&) = default;
};

struct CatalogLanguage {
  std::string code;
  std::string name;  // native name
  bool enabled = true;
  std::vector<CatalogPack> packs;

  friend bool operator==(const CatalogLanguage&, const CatalogLanguage&) = default;
};

struct CatalogVoice {
  std::string id;
  std::string lang;
  Gender gender = Gender::Female;
  std::string pack_voice;  // name inside the voices file
  bool native = false;     // the speaker's own language is this entry's language
  VoiceLicence license = VoiceLicence::Cc0;
  std::string attribution;
  std::string source_url;
  bool is_default = false;

  [[nodiscard]] bool is_lang(Lang language) const { return lang == lang_code(language); }
  friend bool operator==(const CatalogVoice&, const CatalogVoice&) = default;
};

struct CatalogAsr {
  AsrSize size = AsrSize::Base;
  CatalogFile file;
  bool is_default = false;

  friend bool operator==(const CatalogAsr&, const CatalogAsr&) = default;
};

struct CatalogDsp {
  DspKind kind = DspKind::Denoiser;
  CatalogFile file;
  bool is_default = false;

  friend bool operator==(const CatalogDsp&, const CatalogDsp&) = default;
};

struct Catalog {
  std::uint32_t schema = 1;
  std::string catalog_version;
  std::vector<CatalogLanguage> languages;
  std::vector<CatalogModel> models;
  std::vector<CatalogVoice> voices;
  std::vector<CatalogAsr> asr;
  std::optional<std::string> min_agent_version;
  std::vector<CatalogDsp> dsp;

  // The models of a language, in catalogue order.
  [[nodiscard]] std::vector<const CatalogModel*> models_for(Lang language) const;
  // The speech-recognition entry of `size`; else the first default one; else the first one;
  // ModelMissing "asr" when there is none.
  [[nodiscard]] std::expected<const CatalogAsr*, VoiceError> model_for(AsrSize size) const;
  // The file with this id among the models, then the speech-recognition, then the processing entries.
  [[nodiscard]] const CatalogFile* find_file(std::string_view id) const;
  [[nodiscard]] const CatalogLanguage* language(Lang language) const;

  friend bool operator==(const Catalog&, const Catalog&) = default;
};

}  // namespace qv::voice_core
