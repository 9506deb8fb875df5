// qv/voice_runtime/catalog/validation.cpp - the catalogue's checks in their order.
#include "qv/voice_runtime/catalog/validation.hpp"

#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/voice_id.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Catalog;
using voice_core::CatalogPolicy;
using voice_core::ModelKind;

// Checks a catalogue and stops at the first problem, named by a path such as "models[2].id" and a
// short code. validate_catalog runs these structural checks through find_catalog_issue and then
// compares the running version with the catalogue's minimum. The order matters: file entries come
// first, languages are checked against the models, and voices against the languages. One SeenFiles
// goes through the three file lists, so ids and file names are unique across them and not just
// within one.
std::unexpected<CatalogIssue> issue(std::string path, std::string_view code) {
  return std::unexpected(CatalogIssue{std::move(path), std::string(code)});
}

// Takes 1 to 64 characters from a fixed ASCII set: "1.2.0-rc1" passes, while "1.2 beta" fails on
// its space. The ranges are spelled out, so the locale has no effect.
bool is_version_label(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  return std::ranges::all_of(text, [](char c) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum || c == '+' || c == '-' || c == '.' || c == ':' || c == '_';
  });
}

// Colons are refused along with everything else outside this set, which keeps the three parts of a
// "builtin:lang:name" id easy to tell apart.
bool is_pack_voice_name(std::string_view name) {
  if (name.empty() || name.size() > 32) return false;
  return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool is_https_source(std::string_view url) {
  if (url.size() > 512 || !url.starts_with("https://")) return false;
  return std::ranges::all_of(url, [](char c) {
    // Plain char may be signed, so the cast gives the same range test on every platform. The range
    // 33 to 126 shuts out spaces, control characters and non-ASCII bytes.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 33 && byte <= 126;
  });
}

// The id and file-name sets shared by the three kinds of file entry.
struct SeenFiles {
  std::unordered_set<std::string> ids;
  std::unordered_set<std::string> files;

  // A failed file check leaves the new id in the set. That does no harm here, because the callers
  // stop at the first issue.
  std::expected<void, CatalogIssue> add(const voice_core::CatalogFile& entry, const std::string& path) {
    if (!ids.insert(entry.id).second) return issue(path + ".id", "duplicate_id");
    if (!files.insert(entry.file).second) return issue(path + ".file", "duplicate_file");
    return {};
  }
};

std::expected<void, CatalogIssue> check_models(const Catalog& catalog, const CatalogPolicy& policy, SeenFiles& seen) {
  for (std::size_t i = 0; i < catalog.models.size(); ++i) {
    const auto& model = catalog.models[i];
    const std::string path = fmt::format("models[{}]", i);
    if (auto file = voice_core::validate_catalog_file(model.file, path, policy, false); !file) return file;
    // Tested before the general kind check so that a speech recognition entry in the wrong list
    // gets its own code; after it, the result would be "bad_kind".
    if (model.kind == ModelKind::Asr) return issue(path + ".kind", "asr_in_models");
    if (model.kind != ModelKind::TtsModel && model.kind != ModelKind::TtsVoices) return issue(path + ".kind", "bad_kind");
    if (!voice_core::is_valid_lang_tag(model.lang)) return issue(path + ".lang", "bad_lang");
    if (auto added = seen.add(model.file, path); !added) return added;
  }
  return {};
}

std::expected<void, CatalogIssue> check_asr(const Catalog& catalog, const CatalogPolicy& policy, SeenFiles& seen) {
  std::set<voice_core::AsrSize> sizes;
  std::size_t defaults = 0;
  for (std::size_t i = 0; i < catalog.asr.size(); ++i) {
    const auto& asr = catalog.asr[i];
    const std::string path = fmt::format("asr[{}]", i);
    if (auto file = voice_core::validate_catalog_file(asr.file, path, policy, false); !file) return file;
    if (auto added = seen.add(asr.file, path); !added) return added;
    // Each size may appear once in the whole list, whatever the file.
    if (!sizes.insert(asr.size).second) return issue(path + ".model", "duplicate_asr");
    if (asr.is_default) ++defaults;
  }
  // Reported on the list, not on an entry, because the count is known only after the loop. Having
  // no default is accepted.
  if (defaults > 1) return issue("asr", "many_defaults");
  return {};
}

std::expected<void, CatalogIssue> check_dsp(const Catalog& catalog, const CatalogPolicy& policy, SeenFiles& seen) {
  // Defaults are counted per kind: two entries of different kinds may both be default, while a
  // second default of the same kind is refused at its own path. A kind without a default is
  // accepted.
  std::set<voice_core::DspKind> defaults;
  for (std::size_t i = 0; i < catalog.dsp.size(); ++i) {
    const auto& dsp = catalog.dsp[i];
    const std::string path = fmt::format("dsp[{}]", i);
    if (auto file = voice_core::validate_catalog_file(dsp.file, path, policy, true); !file) return file;
    if (auto added = seen.add(dsp.file, path); !added) return added;
    if (dsp.is_default && !defaults.insert(dsp.kind).second) return issue(path + ".default", "many_defaults");
  }
  return {};
}

// A pack's reference: the first model entry with that id, of the wanted kind and language.
bool refers_to(const Catalog& catalog, const std::string& id, ModelKind kind, const std::string& lang) {
  // check_models has run by now and refused repeated ids, so the first match is the only one.
  const auto found = std::ranges::find_if(catalog.models, [&](const auto& m) { return m.file.id == id; });
  return found != catalog.models.end() && found->kind == kind && found->lang == lang;
}

// Needs check_models to have passed, since pack references are looked up in the models list.
std::expected<void, CatalogIssue> check_languages(const Catalog& catalog) {
  std::unordered_set<std::string> codes;
  for (std::size_t i = 0; i < catalog.languages.size(); ++i) {
    const auto& language = catalog.languages[i];
    const std::string path = fmt::format("languages[{}]", i);
    if (!codes.insert(language.code).second) return issue(path + ".code", "duplicate_lang");
    if (!voice_core::is_valid_lang_tag(language.code)) return issue(path + ".code", "bad_lang");
    if (!voice_core::is_clean_text(language.name, 64)) return issue(path + ".name", "bad_text");
    // Declared inside the loop, so a quality must be unique within one language, while two
    // languages can offer the same one.
    std::set<voice_core::Quality> qualities;
    for (std::size_t p = 0; p < language.packs.size(); ++p) {
      const auto& pack = language.packs[p];
      const std::string pack_path = fmt::format("{}.packs[{}]", path, p);
      if (!qualities.insert(pack.quality).second) return issue(pack_path + ".quality", "duplicate_quality");
      // The language must match too: if the second pack of the first language, "es", names a model
      // whose lang is "en", the issue is "languages[0].packs[1].model" with "bad_reference".
      if (!refers_to(catalog, pack.model, ModelKind::TtsModel, language.code)) {
        return issue(pack_path + ".model", "bad_reference");
      }
      if (!refers_to(catalog, pack.voices, ModelKind::TtsVoices, language.code)) {
        return issue(pack_path + ".voices", "bad_reference");
      }
    }
  }
  return {};
}

std::expected<void, CatalogIssue> check_voices(const Catalog& catalog) {
  std::unordered_set<std::string> ids;
  // The key is language and gender together, so "es" can have one default voice for each gender,
  // but not two for the same one.
  std::set<std::pair<std::string, voice_core::Gender>> defaults;
  for (std::size_t i = 0; i < catalog.voices.size(); ++i) {
    const auto& voice = catalog.voices[i];
    const std::string path = fmt::format("voices[{}]", i);
    if (std::ranges::find(catalog.languages, voice.lang, &voice_core::CatalogLanguage::code) == catalog.languages.end()) {
      return issue(path + ".lang", "unknown_lang");
    }
    if (!is_pack_voice_name(voice.pack_voice)) return issue(path + ".pack_voice", "unsafe_id");
    if (voice_core::is_withheld_voice(voice.pack_voice)) return issue(path + ".pack_voice", "forbidden_voice");
    // The id must be exactly what the other two fields produce: lang "es" and pack_voice "ana_1"
    // allow only "builtin:es:ana_1".
    if (voice.id != fmt::format("builtin:{}:{}", voice.lang, voice.pack_voice)) return issue(path + ".id", "bad_voice_id");
    if (!voice_core::is_clean_text(voice.attribution, 512)) return issue(path + ".attribution", "bad_text");
    // The source address is optional; the https rule applies once one is given.
    if (!voice.source_url.empty() && !is_https_source(voice.source_url)) {
      return issue(path + ".source_url", "url_not_https");
    }
    // As the id is fixed by language and pack voice, this refuses the same pack voice listed twice
    // for one language.
    if (!ids.insert(voice.id).second) return issue(path + ".id", "duplicate_id");
    if (voice.is_default && !defaults.emplace(voice.lang, voice.gender).second) {
      return issue(path + ".default", "many_defaults");
    }
  }
  return {};
}

// True when the running version is at least the minimum, or does not parse.
bool version_allows(std::string_view running, std::string_view minimum) {
  auto have = voice_core::parse_min_agent_version(voice_core::version_core(running));
  if (!have) return true;
  auto want = voice_core::parse_min_agent_version(voice_core::version_core(minimum));
  if (!want) return true;
  // Comparing lists of different lengths would rank the shorter one lower when their common parts
  // agree. With parts 1, 2 running and 1, 2, 0 as the minimum, padding gives 1, 2, 0 on both sides
  // and the version is allowed.
  const std::size_t length = std::max(have->size(), want->size());
  have->resize(length, 0);
  want->resize(length, 0);
  return *have >= *want;
}

}  // namespace

std::expected<void, CatalogIssue> find_catalog_issue(const Catalog& catalog, const CatalogPolicy& policy) {
  if (catalog.schema != 1) return issue("schema", "unsupported_schema");
  if (!is_version_label(catalog.catalog_version)) return issue("catalog_version", "bad_version");
  if (catalog.min_agent_version && !voice_core::parse_min_agent_version(*catalog.min_agent_version)) {
    return issue("min_agent_version", "bad_version");
  }
  // Each list is held to the limit separately, and before any entry is examined, so an oversized
  // catalogue is refused without walking its contents.
  const std::array<std::pair<std::string_view, std::size_t>, 5> lengths{{{"languages", catalog.languages.size()},
                                                                         {"models", catalog.models.size()},
                                                                         {"voices", catalog.voices.size()},
                                                                         {"asr", catalog.asr.size()},
                                                                         {"dsp", catalog.dsp.size()}}};
  for (const auto& [name, length] : lengths) {
    if (length > policy.max_entries) return issue(std::string(name), "too_many_entries");
  }
  // Must be the same object for the three calls below; a fresh one for each would let a model and
  // a dsp entry share an id or a file name.
  SeenFiles seen;
  if (auto models = check_models(catalog, policy, seen); !models) return models;
  if (auto asr = check_asr(catalog, policy, seen); !asr) return asr;
  if (auto dsp = check_dsp(catalog, policy, seen); !dsp) return dsp;
  if (auto languages = check_languages(catalog); !languages) return languages;
  return check_voices(catalog);
}

std::expected<void, voice_core::VoiceError> validate_catalog(const Catalog& catalog, const CatalogPolicy& policy,
                                                             std::string_view running_version) {
  // The expected holds an error when there is an issue, so !found means that one was found.
  if (auto found = find_catalog_issue(catalog, policy); !found) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput,
                                                  fmt::format("catálogo inválido: {}", found.error().display())));
  }
  // Comes after the structural checks, so a catalogue that is both malformed and too new is
  // reported as malformed. Without a minimum, any running version is accepted.
  if (catalog.min_agent_version && !version_allows(running_version, *catalog.min_agent_version)) {
    return std::unexpected(voice_core::VoiceError(
        voice_core::Code::InvalidInput, fmt::format("el catálogo {} pide el agente {} o posterior (este es {})",
                                                    catalog.catalog_version, *catalog.min_agent_version,
                                                    running_version)));
  }
  return {};
}

}  // namespace qv::voice_runtime
