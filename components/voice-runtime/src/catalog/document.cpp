// qv/voice_runtime/catalog/document.cpp - reading and writing the catalogue document.
//
// Reading goes through flat records whose shapes mirror the document (the file fields inlined in
// every entry) and are then turned into the catalogue's records; writing builds the ordered value
// by hand because of the three keys left out when empty.
#include "qv/voice_runtime/catalog/document.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::AsrSize;
using voice_core::Catalog;
using voice_core::CatalogFile;
using voice_core::DspKind;

// The enumerations of voice-core without a shape of their own, read through field readers.
enum class AsrSizeDoc : std::uint8_t { Base, Small };
// Translates the catalogue between JSON text and the voice-core records. parse_catalog reads the
// text into the Doc structs, guided by their json_shape functions, and from_doc moves the result
// into a Catalog; catalog_to_json takes the opposite way without the Doc structs. The two
// directions share no table of keys, so a new key has to be added to a struct, its shape, from_doc
// and the writer. What catalog_to_json writes must remain readable by parse_catalog, because the
// cache is written by one and loaded by the other.
constexpr auto json_shape(std::type_identity<AsrSizeDoc>) {
  return json::enumeration<AsrSizeDoc>({{"base", AsrSizeDoc::Base}, {"small", AsrSizeDoc::Small}});
}

enum class DspKindDoc : std::uint8_t { Denoise, Speaker };
constexpr auto json_shape(std::type_identity<DspKindDoc>) {
  return json::enumeration<DspKindDoc>({{"denoise", DspKindDoc::Denoise}, {"speaker_embedding", DspKindDoc::Speaker}});
}

// An unknown text fails in read_node and its error is passed on. The final choice treats
// everything other than Base as Small, so a third size would need its own case here and in
// asr_size_text.
std::expected<AsrSize, json::ReadError> read_asr_size(json::NodeView view) {
  auto raw = json::read_node<AsrSizeDoc>(view);
  if (!raw) return std::unexpected(raw.error());
  return *raw == AsrSizeDoc::Base ? AsrSize::Base : AsrSize::Small;
}

// Two-way choice like read_asr_size; note that the enumerator Speaker stands for the text
// "speaker_embedding".
std::expected<DspKind, json::ReadError> read_dsp_kind(json::NodeView view) {
  auto raw = json::read_node<DspKindDoc>(view);
  if (!raw) return std::unexpected(raw.error());
  return *raw == DspKindDoc::Denoise ? DspKind::Denoiser : DspKind::SpeakerEmbedding;
}

// These two are the inverse of the readers above: their texts must equal those in the json_shape
// enumerations, or a written cache could not be read back.
std::string_view asr_size_text(AsrSize size) { return size == AsrSize::Base ? "base" : "small"; }
std::string_view dsp_kind_text(DspKind kind) { return kind == DspKind::Denoiser ? "denoise" : "speaker_embedding"; }

// The seven file keys, shared by the three entry kinds.
struct FileDoc {
  std::string id;
  std::string file;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  std::string license;
  std::string attribution;

  // Copies the strings and leaves the struct intact, so callers may move other members in the same
  // expression. The values are matched by position, and most are strings: swapping two of them
  // would still compile.
  [[nodiscard]] CatalogFile entry() const { return {id, file, url, sha256, size, license, attribution}; }
};

template <class R, class... Extra>
constexpr auto file_record(std::string_view name, Extra... extra) {
  using json::Field;
  // The Field types are spelled out with R because the type of &R::id names FileDoc, where the
  // member is declared, and deduction would pick that base instead of the entry type. The keys
  // particular to an entry follow through extra.
  return json::record<R>(name, Field<R, std::string>{"id", &R::id, {}, {}},
                         Field<R, std::string>{"file", &R::file, {}, {}},
                         Field<R, std::string>{"url", &R::url, {}, {}},
                         Field<R, std::string>{"sha256", &R::sha256, {}, {}},
                         Field<R, std::uint64_t>{"size", &R::size, {}, {}},
                         Field<R, std::string>{"license", &R::license, {}, {}},
                         Field<R, std::string>{"attribution", &R::attribution, {}, {}}, extra...);
}

// Inheriting from FileDoc puts the file members directly into the entry, just as the document has
// the file keys beside "kind" and "lang" and not in a nested object.
struct ModelDoc : FileDoc {
  voice_core::ModelKind kind = voice_core::ModelKind::TtsModel;
  std::string lang;
};

constexpr auto json_shape(std::type_identity<ModelDoc>) {
  return file_record<ModelDoc>("CatalogModel", json::field("kind", &ModelDoc::kind),
                               json::field("lang", &ModelDoc::lang));
}

struct AsrDoc : FileDoc {
  AsrSize model = AsrSize::Base;
  bool is_default = false;
};

constexpr auto json_shape(std::type_identity<AsrDoc>) {
  // "model" uses the long Field form because its fourth member carries the reader function;
  // AsrSize has no shape that json::field could rely on.
  return file_record<AsrDoc>(
      "CatalogAsr", json::Field<AsrDoc, AsrSize, decltype(&read_asr_size)>{"model", &AsrDoc::model, {}, &read_asr_size},
      json::field("default", &AsrDoc::is_default, json::kDefault));
}

struct DspDoc : FileDoc {
  DspKind model = DspKind::Denoiser;
  bool is_default = false;
};

constexpr auto json_shape(std::type_identity<DspDoc>) {
  // Same pattern as for AsrDoc, with read_dsp_kind as the reader.
  return file_record<DspDoc>(
      "CatalogDsp", json::Field<DspDoc, DspKind, decltype(&read_dsp_kind)>{"model", &DspDoc::model, {}, &read_dsp_kind},
      json::field("default", &DspDoc::is_default, json::kDefault));
}

// Here "model" and "voices" are one string each, unlike the lists of the same kind of name in
// CatalogDoc.
struct PackDoc {
  voice_core::Quality quality = voice_core::Quality::Fast;
  std::string model;
  std::string voices;
};

constexpr auto json_shape(std::type_identity<PackDoc>) {
  return json::record<PackDoc>("CatalogPack", json::field("quality", &PackDoc::quality),
                               json::field("model", &PackDoc::model), json::field("voices", &PackDoc::voices));
}

struct LanguageDoc {
  std::string code;
  std::string name;
  bool enabled = true;
  std::vector<PackDoc> packs;
};

constexpr auto json_shape(std::type_identity<LanguageDoc>) {
  using L = LanguageDoc;
  return json::record<L>("CatalogLanguage", json::field("code", &L::code), json::field("name", &L::name),
                         json::field("enabled", &L::enabled, json::kDefault), json::field("packs", &L::packs));
}

// Does not derive from FileDoc: a voice has no file keys of its own. Its license is also an
// enumeration, whereas the license of a file entry is free text.
struct VoiceDoc {
  std::string id;
  std::string lang;
  voice_core::Gender gender = voice_core::Gender::Female;
  std::string pack_voice;
  bool native = false;
  voice_core::VoiceLicence license = voice_core::VoiceLicence::Cc0;
  std::string attribution;
  std::string source_url;
  bool is_default = false;
};

constexpr auto json_shape(std::type_identity<VoiceDoc>) {
  using json::field;
  using json::kDefault;
  using V = VoiceDoc;
  // "source_url" is marked kDefault to match the writer, which leaves the key out when the string
  // is empty.
  return json::record<V>("CatalogVoice", field("id", &V::id), field("lang", &V::lang), field("gender", &V::gender),
                         field("pack_voice", &V::pack_voice), field("native", &V::native, kDefault),
                         field("license", &V::license), field("attribution", &V::attribution),
                         field("source_url", &V::source_url, kDefault), field("default", &V::is_default, kDefault));
}

struct CatalogDoc {
  std::uint32_t schema = 0;
  std::string catalog_version;
  // Optional, so that a document without a minimum version stays distinct from one with an empty
  // string.
  std::optional<std::string> min_agent_version;
  std::vector<LanguageDoc> languages;
  std::vector<ModelDoc> models;
  std::vector<VoiceDoc> voices;
  std::vector<AsrDoc> asr;
  std::vector<DspDoc> dsp;
};

constexpr auto json_shape(std::type_identity<CatalogDoc>) {
  using json::field;
  using C = CatalogDoc;
  // Of the lists only "dsp" is marked kDefault, in step with catalog_to_json, which omits that one
  // when empty and writes the other four even without entries.
  return json::record<C>("Catalog", field("schema", &C::schema), field("catalog_version", &C::catalog_version),
                         field("min_agent_version", &C::min_agent_version), field("languages", &C::languages),
                         field("models", &C::models), field("voices", &C::voices), field("asr", &C::asr),
                         field("dsp", &C::dsp, json::kDefault));
}

// Takes the document by value so that its strings can be moved out. Entries keep their order and
// are not checked, so duplicates or references to unknown ids pass through to validate_catalog.
Catalog from_doc(CatalogDoc doc) {
  Catalog catalog;
  catalog.schema = doc.schema;
  catalog.catalog_version = std::move(doc.catalog_version);
  catalog.min_agent_version = std::move(doc.min_agent_version);
  for (auto& l : doc.languages) {
    // Built with an empty pack list, which the next loop fills before the language itself is moved
    // into the catalogue.
    voice_core::CatalogLanguage language{std::move(l.code), std::move(l.name), l.enabled, {}};
    for (auto& p : l.packs) language.packs.push_back({p.quality, std::move(p.model), std::move(p.voices)});
    catalog.languages.push_back(std::move(language));
  }
  for (auto& m : doc.models) catalog.models.push_back({m.entry(), m.kind, std::move(m.lang)});
  for (auto& v : doc.voices) {
    catalog.voices.push_back({std::move(v.id), std::move(v.lang), v.gender, std::move(v.pack_voice), v.native,
                              v.license, std::move(v.attribution), std::move(v.source_url), v.is_default});
  }
  // Here the size comes before the file entry, while models put the file entry first; these lists
  // follow the member order of each record.
  for (auto& a : doc.asr) catalog.asr.push_back({a.model, a.entry(), a.is_default});
  for (auto& d : doc.dsp) catalog.dsp.push_back({d.model, d.entry(), d.is_default});
  return catalog;
}

// Returns an object to which the callers add their own keys, which is how the file keys end up
// inlined in the entry.
json::OrderedValue file_value(const CatalogFile& file) {
  json::OrderedValue out = json::OrderedValue::object();
  out["id"] = file.id;
  out["file"] = file.file;
  out["url"] = file.url;
  out["sha256"] = file.sha256;
  out["size"] = file.size;
  out["license"] = file.license;
  out["attribution"] = file.attribution;
  return out;
}

// Starting from an explicit array makes a list without entries come out as [] and not as a null
// value.
json::OrderedValue list_value() { return json::OrderedValue::array(); }

}  // namespace

// Checks the shape only. Both the cache load and the refresh call validate_catalog afterwards to
// judge the content.
std::expected<Catalog, voice_core::VoiceError> parse_catalog(std::string_view bytes) {
  auto doc = json::read_text<CatalogDoc>(bytes);
  if (!doc) {
    return std::unexpected(
        voice_core::VoiceError(voice_core::Code::InvalidInput, fmt::format("catálogo: {}", doc.error().message)));
  }
  return from_doc(std::move(*doc));
}

std::string catalog_to_json(const Catalog& catalog) {
  json::OrderedValue out = json::OrderedValue::object();
  out["schema"] = catalog.schema;
  out["catalog_version"] = catalog.catalog_version;
  // Left out when absent, which reads back as an empty optional.
  if (catalog.min_agent_version) out["min_agent_version"] = *catalog.min_agent_version;
  // The reference points into out. Each list is completed before the next key is added to out, so
  // no reference has to stay valid across such an insertion; keep that order when adding lists.
  auto& languages = out["languages"] = list_value();
  for (const auto& l : catalog.languages) {
    json::OrderedValue language = json::OrderedValue::object();
    language["code"] = l.code;
    language["name"] = l.name;
    language["enabled"] = l.enabled;
    // This one points into language, so the packs must be in place before language is moved away
    // at the end of the pass.
    auto& packs = language["packs"] = list_value();
    for (const auto& p : l.packs) {
      json::OrderedValue pack = json::OrderedValue::object();
      // Enumerations with a shape of their own are written through json::write, which keeps their
      // texts in one place for both directions.
      pack["quality"] = json::write(p.quality);
      pack["model"] = p.model;
      pack["voices"] = p.voices;
      packs.push_back(std::move(pack));
    }
    languages.push_back(std::move(language));
  }
  auto& models = out["models"] = list_value();
  for (const auto& m : catalog.models) {
    // Begins with the seven file keys; "kind" and "lang" are then set on the same object.
    json::OrderedValue model = file_value(m.file);
    model["kind"] = json::write(m.kind);
    model["lang"] = m.lang;
    models.push_back(std::move(model));
  }
  auto& voices = out["voices"] = list_value();
  for (const auto& v : catalog.voices) {
    json::OrderedValue voice = json::OrderedValue::object();
    voice["id"] = v.id;
    voice["lang"] = v.lang;
    voice["gender"] = json::write(v.gender);
    voice["pack_voice"] = v.pack_voice;
    voice["native"] = v.native;
    voice["license"] = json::write(v.license);
    voice["attribution"] = v.attribution;
    // An empty address and a missing key mean the same to the reader, so nothing is lost by
    // leaving it out.
    if (!v.source_url.empty()) voice["source_url"] = v.source_url;
    voice["default"] = v.is_default;
    voices.push_back(std::move(voice));
  }
  auto& asr = out["asr"] = list_value();
  for (const auto& a : catalog.asr) {
    json::OrderedValue entry = file_value(a.file);
    // The key is "model" although the record's member is called size; the reader has the same
    // pairing in AsrDoc.
    entry["model"] = asr_size_text(a.size);
    entry["default"] = a.is_default;
    asr.push_back(std::move(entry));
  }
  // With no entries the key is absent altogether, the case its kDefault mark in the shape provides
  // for.
  if (!catalog.dsp.empty()) {
    auto& dsp = out["dsp"] = list_value();
    for (const auto& d : catalog.dsp) {
      json::OrderedValue entry = file_value(d.file);
      entry["model"] = dsp_kind_text(d.kind);
      entry["default"] = d.is_default;
      dsp.push_back(std::move(entry));
    }
  }
  return pretty_json(out);
}

}  // namespace qv::voice_runtime
