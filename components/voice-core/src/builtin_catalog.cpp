// qv/voice_core/builtin_catalog.cpp - the built-in file and voice tables and the catalogue built from them.
#include "qv/voice_core/builtin_catalog.hpp"

#include "qv/voice_core/deployment.hpp"
#include "qv/voice_core/voice_id.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace qv::voice_core {
namespace {

// Joins the constant tables here with the deployment's repositories, pins, voice names and credits
// into file rows and voice rows, then assembles one catalogue from them. Each table is a
// function-local static, built on the first call and only read afterwards, so the spans, pointers
// and references handed out stay valid while the program runs. Building goes one way: assemble
// reads the finished tables, and the make functions must not call the accessor whose static they
// are filling. File names tie the parts together, since make_main_rows writes them and
// model_file_name formats them again to look the rows up.
constexpr std::array<std::string_view, kLangCount> kStems = {"spanish", "english_2026-09", "portuguese", "french",
                                                             "german",  "italian",         "dutch"};

constexpr std::string_view kCatalogVersion = "builtin-2026.10.14.2";

// Name, native language, gender and licence of the voices table; names of rows 16, 17, 20, 21
// and 22 come from the deployment.
struct VoiceShape {
  std::string_view name;
  // Empty means native to none of the languages; builtin_voice_order then puts the row in its
  // second group for every language.
  std::optional<Lang> native;
  Gender gender;
  VoiceLicence licence;
};

constexpr Gender F = Gender::Female;
constexpr Gender M = Gender::Male;
constexpr VoiceLicence Cc0 = VoiceLicence::Cc0;
constexpr VoiceLicence CcBy = VoiceLicence::CcBy40;

// The row position is a key: kDeployedNameRows, kDefaultVoices and the deployment's voice_credits
// all refer to rows by index. A row inserted in the middle would shift names, defaults and credits
// onto the wrong voices.
constexpr std::array<VoiceShape, 23> kVoiceShapes = {{
    {"lola", Lang::Es, F, Cc0},   {"giovanni", Lang::It, M, Cc0}, {"estelle", Lang::Fr, F, Cc0},
    {"daan", Lang::Nl, M, CcBy},  {"anna", {}, F, CcBy},          {"vera", {}, F, CcBy},
    {"clara", {}, F, CcBy},       {"ines", {}, F, CcBy},          {"nadia", {}, F, CcBy},
    {"mary", {}, F, CcBy},        {"jane", {}, F, CcBy},          {"eve", {}, F, CcBy},
    {"charles", {}, M, CcBy},     {"paul", {}, M, CcBy},          {"george", {}, M, CcBy},
    {"michael", {}, M, CcBy},     {{}, {}, F, Cc0},               {{}, {}, F, CcBy},
    {"mateo", {}, M, Cc0},        {"hugo", {}, M, Cc0},           {{}, {}, M, Cc0},
    {{}, {}, M, Cc0},             {{}, {}, M, Cc0},
}};
// Entry k pairs with voice_names[k] of the deployment, so row 20, the third entry here, takes
// voice_names[2]. The deployment must supply a name for each entry, because the index is not
// checked.
constexpr std::array<std::size_t, 5> kDeployedNameRows = {16, 17, 20, 21, 22};

// Voices of the pack that are never spoken (in lower case).
constexpr std::array<std::string_view, 4> kWithheldVoices = {"devadu", "zera", "zavuvev", "dedezuz"};

// Default female and male voice per language, by row of the voices table.
struct DefaultRows {
  std::size_t female;
  std::size_t male;
};
// Indexed by lang_index, so the rows must stay in enumerator order. Each row number must point to
// a voice of the column's gender: builtin_catalog_voice chooses the column from the voice's own
// gender, and a male row listed only under female would never be marked as default.
constexpr std::array<DefaultRows, kLangCount> kDefaultVoices = {{
    {0, 19},   // es: lola, hugo
    {17, 14},  // en: row 17, george
    {16, 3},   // pt: row 16, daan
    {2, 19},   // fr: estelle, hugo
    {9, 21},   // de: mary, row 21
    {5, 1},    // it: vera, giovanni
    {4, 3},    // nl: anna, daan
}};

// Gives the size and hash of the first pin with this exact file name. Without a pin it returns 0
// and leaves sha256 as it was, which is empty for a fresh row; the file checks refuse an entry of
// size 0.
std::uint64_t pinned_size(std::string_view file, std::string& sha256) {
  for (const FilePin& pin : deployment().files) {
    if (pin.file == file) {
      sha256 = std::string(pin.sha256);
      return pin.size;
    }
  }
  return 0;
}

BuiltinFile make_row(std::string id, std::string file, const HubRepository& repository, std::string license,
                     std::optional<Lang> lang, ModelKind kind) {
  BuiltinFile row;
  row.id = std::move(id);
  row.file = std::move(file);
  row.repository = std::string(repository.name);
  row.revision = std::string(repository.revision);
  row.license = std::move(license);
  row.attribution = std::string(repository.attribution);
  // Reads row.file, not the parameter, which was moved from above; the file must therefore be set
  // before this line.
  row.size = pinned_size(row.file, row.sha256);
  row.lang = lang;
  row.kind = kind;
  return row;
}

// Five rows per language in kAllLangs order, then two speech recognition rows: 7 * 5 + 2 = 37. Ids
// start with the language code, as in "es.fast.model" for "qvtts-spanish-Q8_0.gguf".
std::vector<BuiltinFile> make_main_rows() {
  const Deployment& data = deployment();
  std::vector<BuiltinFile> rows;
  for (const Lang lang : kAllLangs) {
    const std::string code(lang_code(lang));
    const std::string_view stem = model_file_stem(lang);
    const auto speech = [&](std::string_view what, std::string file, ModelKind kind) {
      rows.push_back(make_row(code + "." + std::string(what), std::move(file), data.speech, "CC-BY-4.0", lang, kind));
    };
    speech("fast.model", fmt::format("qvtts-{}-Q8_0.gguf", stem), ModelKind::TtsModel);
    speech("small.model", fmt::format("qvtts-{}-Q4_K_M.gguf", stem), ModelKind::TtsModel);
    speech("high.model", fmt::format("qvtts-{}_24l-Q8_0.gguf", stem), ModelKind::TtsModel);
    // One voices file serves both the fast and the small model; only the high model has its own.
    speech("std.voices", fmt::format("qvtts-{}-voices.gguf", stem), ModelKind::TtsVoices);
    speech("high.voices", fmt::format("qvtts-{}_24l-voices.gguf", stem), ModelKind::TtsVoices);
  }
  // These rows carry no language, so builtin_model_entry skips them and they enter the catalogue
  // through asr_entry.
  rows.push_back(make_row("asr.small", "ggml-small-q5_1.bin", data.asr, "MIT", std::nullopt, ModelKind::Asr));
  rows.push_back(make_row("asr.base", "ggml-base-q5_1.bin", data.asr, "MIT", std::nullopt, ModelKind::Asr));
  return rows;
}

// The order is fixed: assemble takes element 0 as the denoiser and element 1 as the speaker
// embedding.
std::vector<BuiltinFile> make_processing_rows() {
  const Deployment& data = deployment();
  return {make_row("dsp.denoise.dfn3", "DeepFilterNet3_onnx.tar.gz", data.denoise, "MIT OR Apache-2.0", std::nullopt,
                   ModelKind::Denoise),
          make_row("dsp.speaker.campplus", "3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx", data.speaker,
                   "Apache-2.0", std::nullopt, ModelKind::SpeakerEmbedding)};
}

std::vector<BuiltinVoiceRow> make_voice_rows() {
  const Deployment& data = deployment();
  std::vector<BuiltinVoiceRow> rows;
  for (std::size_t i = 0; i < kVoiceShapes.size(); ++i) {
    const VoiceShape& shape = kVoiceShapes[i];
    BuiltinVoiceRow row;
    row.name = std::string(shape.name);
    for (std::size_t k = 0; k < kDeployedNameRows.size(); ++k) {
      // Replaces the empty name of the shape. A row left unnamed would get an id ending in a bare
      // colon, which parse_builtin_voice_id does not accept.
      if (kDeployedNameRows[k] == i) row.name = std::string(data.voice_names[k]);
    }
    // The credit list may be shorter than the voice table; rows past its end keep an empty credit
    // and source address.
    if (i < data.voice_credits.size()) {
      row.credit = std::string(data.voice_credits[i].credit);
      row.source_url = std::string(data.voice_credits[i].source_url);
    }
    row.native = shape.native;
    row.gender = shape.gender;
    row.licence = shape.licence;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The pointer leads into the storage behind the span, so it lives as long as that table; null when
// no id matches.
const BuiltinFile* find_row(std::span<const BuiltinFile> rows, std::string_view id) {
  const auto found = std::ranges::find(rows, id, &BuiltinFile::id);
  return found == rows.end() ? nullptr : &*found;
}

CatalogAsr asr_entry(AsrSize size, std::string_view id, bool is_default) {
  const BuiltinFile* row = find_row(builtin_files(), id);
  if (row == nullptr) row = find_row(builtin_processing_files(), id);
  // The last resort can be dereferenced below without a test because make_main_rows adds
  // "asr.base" unconditionally.
  if (row == nullptr) row = find_row(builtin_files(), "asr.base");
  return CatalogAsr{size, hub_file_url(*row), is_default};
}

Catalog assemble() {
  Catalog catalog;
  catalog.schema = 1;
  catalog.catalog_version = std::string(kCatalogVersion);
  for (const BuiltinFile& row : builtin_files()) {
    if (auto model = builtin_model_entry(row)) catalog.models.push_back(std::move(*model));
  }
  // Base carries the default flag, so Catalog::model_for falls back to it when a wanted size is
  // not listed.
  catalog.asr.push_back(asr_entry(AsrSize::Base, "asr.base", true));
  catalog.asr.push_back(asr_entry(AsrSize::Small, "asr.small", false));
  for (const Lang lang : kAllLangs) {
    CatalogLanguage language{std::string(lang_code(lang)), std::string(lang_native_name(lang)), true, {}};
    // Packs are listed fast, small, high, which differs from the enumerator order, so a pack's
    // position must not be read as its Quality value.
    for (const Quality quality : {Quality::Fast, Quality::Small, Quality::High}) {
      if (auto pack = model_file_name(lang, quality).pack) language.packs.push_back(std::move(*pack));
    }
    catalog.languages.push_back(std::move(language));
  }
  // Every voice is offered in every language, giving 23 * 7 = 161 entries. The language code
  // inside the id keeps them apart, as in "builtin:es:lola" and "builtin:fr:lola".
  for (const Lang lang : kAllLangs) {
    for (const BuiltinVoiceRow* row : builtin_voice_order(lang)) {
      catalog.voices.push_back(builtin_catalog_voice(*row, lang));
    }
  }
  const std::span<const BuiltinFile> processing = builtin_processing_files();
  catalog.dsp.push_back(CatalogDsp{DspKind::Denoiser, hub_file_url(processing[0]), true});
  catalog.dsp.push_back(CatalogDsp{DspKind::SpeakerEmbedding, hub_file_url(processing[1]), true});
  return catalog;
}

}  // namespace

std::string_view model_file_stem(Lang lang) { return kStems[lang_index(lang)]; }

std::span<const BuiltinFile> builtin_files() {
  static const std::vector<BuiltinFile> rows = make_main_rows();
  return rows;
}

std::span<const BuiltinFile> builtin_processing_files() {
  static const std::vector<BuiltinFile> rows = make_processing_rows();
  return rows;
}

// Copies the row into a catalogue entry and builds its address as host, repository, "resolve",
// revision and file, the same layout that hub_path_allowed takes apart during validation.
CatalogFile hub_file_url(const BuiltinFile& row) {
  return CatalogFile{row.id,
                     row.file,
                     fmt::format("https://{}/{}/resolve/{}/{}", deployment().hub_host, row.repository, row.revision,
                                 row.file),
                     row.sha256,
                     row.size,
                     row.license,
                     row.attribution};
}

// Searches the main table only; the processing files are not found here.
const BuiltinFile* builtin_model_by_file(std::string_view file) {
  const std::span<const BuiltinFile> rows = builtin_files();
  const auto found = std::ranges::find(rows, file, &BuiltinFile::file);
  return found == rows.end() ? nullptr : &*found;
}

// Both file names are filled in for each quality, whether or not the table has them. They must be
// spelled exactly as in make_main_rows, or the lookups below find nothing.
PackFiles model_file_name(Lang lang, Quality quality) {
  const std::string_view stem = model_file_stem(lang);
  PackFiles files;
  switch (quality) {
    case Quality::Small:
      files.model_file = fmt::format("qvtts-{}-Q4_K_M.gguf", stem);
      files.voices_file = fmt::format("qvtts-{}-voices.gguf", stem);
      break;
    case Quality::Fast:
      files.model_file = fmt::format("qvtts-{}-Q8_0.gguf", stem);
      files.voices_file = fmt::format("qvtts-{}-voices.gguf", stem);
      break;
    case Quality::High:
      files.model_file = fmt::format("qvtts-{}_24l-Q8_0.gguf", stem);
      files.voices_file = fmt::format("qvtts-{}_24l-voices.gguf", stem);
      break;
  }
  const BuiltinFile* model = builtin_model_by_file(files.model_file);
  const BuiltinFile* voices = builtin_model_by_file(files.voices_file);
  // The pack stays empty unless both files have a row. For Spanish, fast and small get different
  // model ids but share the voices id "es.std.voices".
  if (model != nullptr && voices != nullptr) files.pack = CatalogPack{quality, model->id, voices->id};
  return files;
}

std::optional<CatalogModel> builtin_model_entry(const BuiltinFile& row) {
  if (!row.lang || row.kind == ModelKind::Asr) return std::nullopt;
  return CatalogModel{hub_file_url(row), row.kind, std::string(lang_code(*row.lang))};
}

std::span<const BuiltinVoiceRow> builtin_voice_table() {
  static const std::vector<BuiltinVoiceRow> rows = make_voice_rows();
  return rows;
}

// Two passes over the table put native voices first and keep table order within each group. For
// Dutch that gives daan, then lola, giovanni, estelle, anna and so on. An empty native compares
// unequal to every language, so such rows fall to the second pass.
std::vector<const BuiltinVoiceRow*> builtin_voice_order(Lang lang) {
  std::vector<const BuiltinVoiceRow*> order;
  for (const BuiltinVoiceRow& row : builtin_voice_table()) {
    if (row.native == lang) order.push_back(&row);
  }
  for (const BuiltinVoiceRow& row : builtin_voice_table()) {
    if (row.native != lang) order.push_back(&row);
  }
  return order;
}

CatalogVoice builtin_catalog_voice(const BuiltinVoiceRow& row, Lang lang) {
  CatalogVoice voice;
  voice.id = builtin_voice_id(lang, row.name);
  voice.lang = std::string(lang_code(lang));
  voice.gender = row.gender;
  voice.pack_voice = row.name;
  voice.native = row.native == lang;
  voice.license = row.licence;
  voice.attribution = row.credit;
  voice.source_url = row.source_url;
  // Compares by name with the default of the row's own gender, so a language can mark one female
  // and one male voice. For French, estelle and hugo are marked and lola is not.
  voice.is_default = default_voice(lang, row.gender == Gender::Male).name == row.name;
  return voice;
}

const Catalog& build_builtin_catalog() {
  static const Catalog catalog = assemble();
  return catalog;
}

const BuiltinVoiceRow* builtin_voice_credit(std::string_view name) {
  const std::span<const BuiltinVoiceRow> rows = builtin_voice_table();
  const auto found = std::ranges::find(rows, name, &BuiltinVoiceRow::name);
  return found == rows.end() ? nullptr : &*found;
}

// Folds ASCII capitals of the input only, which is why the withheld list must be in lower case.
// The whole name must match: "ZERA" does, "zera2" does not.
bool is_withheld_voice(std::string_view name) {
  const auto same_letters = [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; };
  return std::ranges::any_of(kWithheldVoices,
                             [&](std::string_view withheld) { return std::ranges::equal(name, withheld, same_letters); });
}

const BuiltinVoiceRow& default_voice(Lang lang, bool male) {
  const DefaultRows& rows = kDefaultVoices[lang_index(lang)];
  const std::span<const BuiltinVoiceRow> table = builtin_voice_table();
  return table[male ? rows.male : rows.female];
}

// The kind and the source alternative are set together because VoiceProfile::validate rejects a
// profile where they disagree. The source keeps the raw name used inside the voices file, while
// the display name is only for showing.
VoiceProfile make_builtin_voice(Lang lang, std::string_view name, std::string display_name, Gender gender) {
  VoiceProfile profile;
  profile.id = builtin_voice_id(lang, name);
  profile.name = std::move(display_name);
  profile.kind = VoiceKind::Builtin;
  profile.lang = lang;
  profile.gender = gender;
  profile.created_at_ms = 0;
  profile.source = BuiltinSource{std::string(name)};
  return profile;
}

std::vector<VoiceProfile> builtin_voices(Lang lang) {
  std::vector<VoiceProfile> voices;
  for (const BuiltinVoiceRow* row : builtin_voice_order(lang)) {
    voices.push_back(make_builtin_voice(lang, row->name, voice_display_name(row->name), row->gender));
  }
  return voices;
}

}  // namespace qv::voice_core
