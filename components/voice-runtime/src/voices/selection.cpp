// qv/voice_runtime/voices/selection.cpp - active voices, resolution and default voices.
#include "qv/voice_runtime/voices/selection.hpp"

#include "qv/json/strict_reader.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/voice_id.hpp"
#include "qv/voice_runtime/attest/attestation.hpp"
#include "qv/voice_runtime/json_file.hpp"
#include "qv/voice_runtime/voices/records.hpp"
#include "qv/voice_runtime/voices/voice_files.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

// Turns voice ids into checked voice profiles and keeps the record of which voice is active for
// each language. An id is either built in, answered from the catalog or the built-in table, or it
// names a folder whose profile must pass its attestation. active_voice_for_lang sits on top: it
// tries the selected voice through resolve_voice and otherwise falls back to
// default_voice_for_lang. update_active_voices holds the store's active_lock from the read of the
// active voices file to its write, so two updates cannot overwrite each other.
constexpr log::Target kLog{"voice"};

using voice_core::Code;
using voice_core::Lang;
using voice_core::VoiceError;
using voice_core::VoiceProfile;

VoiceError unknown_voice(std::string_view id) { return VoiceError(Code::InvalidInput, fmt::format("voz desconocida: {}", id)); }

std::expected<VoiceProfile, VoiceError> from_builtin_table(Lang lang, const std::string& name, std::string_view id) {
  const auto* row = voice_core::builtin_voice_credit(name);
  if (row == nullptr) return std::unexpected(unknown_voice(id));
  return voice_core::make_builtin_voice(lang, name, voice_core::voice_display_name(name), row->gender);
}

std::expected<VoiceProfile, VoiceError> resolve_builtin(const VoiceStore& store, Lang lang, const std::string& name,
                                                        std::string_view id) {
  if (!store.catalog) return from_builtin_table(lang, name, id);
  // Checked before the catalog is read, so a withheld name is refused even when the language would
  // fall back to the table below.
  if (voice_core::is_withheld_voice(name)) return std::unexpected(unknown_voice(id));
  const auto catalog = catalog_snapshot(*store.catalog);
  const auto in_lang = [&](const voice_core::CatalogVoice& v) { return v.is_lang(lang); };
  // A catalog without a single voice for this language does not decide anything; the table answers
  // instead. One voice is enough to make the catalog decisive, and then a name it lacks is unknown
  // even if the table has it.
  if (std::ranges::none_of(catalog->voices, in_lang)) return from_builtin_table(lang, name, id);
  const auto found = std::ranges::find_if(catalog->voices, [&](const auto& v) { return in_lang(v) && v.pack_voice == name; });
  if (found == catalog->voices.end()) return std::unexpected(unknown_voice(id));
  return select_catalog_voice(lang, *found);
}

std::expected<VoiceProfile, VoiceError> resolve_cloned(const VoiceStore& store, std::string_view id) {
  // The id is validated here before it becomes part of a path.
  auto folder = profile_dir(store.voices_dir, id);
  if (!folder) return std::unexpected(folder.error());
  // Must run before the profile is read: pending renames could otherwise leave a new profile
  // beside an old attestation, and the check at the end would see a mixed set.
  finish_interrupted_write(store, *folder);
  const auto path = *folder / "profile.json";
  auto text = read_file_if_exists(path);
  if (!text) return std::unexpected(text.error());
  // An absent profile is the caller's bad id, while one that exists but does not parse is reported
  // as an Io error with its path.
  if (!*text) return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("perfil inexistente: {}", id)));
  auto profile = parse_voice_profile(**text);
  if (!profile) return std::unexpected(VoiceError(Code::Io, fmt::format("{}: {}", path.string(), profile.error().message)));
  if (auto valid = profile->validate(); !valid) return std::unexpected(valid.error());
  // A folder copied or renamed to another id still holds its old profile, so the id inside must
  // match the one asked for.
  if (profile->id != id) return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("id distinto en {}", id)));
  if (auto attested = verify_attestation(store, *profile); !attested) return std::unexpected(attested.error());
  return *profile;
}

}  // namespace

VoiceSelection active_selection_snapshot(const Guarded<VoiceSelection>& selection) {
  // A guard that cannot give its copy yields a default selection instead of an error.
  return selection.copy().value_or(VoiceSelection{});
}

std::expected<ActiveVoices, VoiceError> load_active_voices(const std::filesystem::path& voices_dir) {
  const auto path = voices_dir / kActiveVoicesFile;
  auto text = read_file_if_exists(path);
  if (!text) return std::unexpected(text.error());
  // No file means that no voice has been chosen yet, which is a valid state.
  if (!*text) return ActiveVoices{};
  // Parsed into a free value first, so that a repeated language keeps its last voice.
  auto value = json::read_text<json::Value>(**text);
  // Syntax errors and members that are not strings end up in the same error, so one check handles
  // both.
  std::expected<std::map<std::string, std::string>, json::ReadError> members =
      value ? json::read_value<std::map<std::string, std::string>>(*value) : std::unexpected(value.error());
  if (!members) return std::unexpected(VoiceError(Code::Io, fmt::format("{}: {}", path.string(), members.error().message)));
  ActiveVoices active;
  for (auto& [code, id] : *members) {
    const auto lang = voice_core::lang_from_code(code);
    // One unknown language fails the whole load instead of being dropped. update_active_voices
    // then stops before writing, so the entry is not lost from the file.
    if (!lang) return std::unexpected(VoiceError(Code::Io, fmt::format("{}: idioma desconocido: {}", path.string(), code)));
    active[*lang] = std::move(id);
  }
  return active;
}

std::expected<void, VoiceError> write_active_voices(const std::filesystem::path& voices_dir, const ActiveVoices& active) {
  // Starts as an object so that an empty selection is still written as one, which is the shape
  // load_active_voices expects.
  json::OrderedValue out = json::OrderedValue::object();
  for (const auto& [lang, id] : active) out[std::string(voice_core::lang_code(lang))] = id;
  return write_json_file(voices_dir / kActiveVoicesFile, out);
}

std::expected<ActiveVoices, VoiceError> update_active_voices(const VoiceStore& store,
                                                             const std::function<void(ActiveVoices&)>& change) {
  // Two results are nested here: the outer one fails when the lock cannot be taken, the inner one
  // when loading or writing fails.
  auto updated = store.active_lock->with([&](std::monostate&) -> std::expected<ActiveVoices, VoiceError> {
    auto active = load_active_voices(store.voices_dir);
    if (!active) return active;
    ActiveVoices next = *active;
    change(next);
    // A change that alters nothing leaves the file untouched.
    if (next == *active) return next;
    if (auto written = write_active_voices(store.voices_dir, next); !written) return std::unexpected(written.error());
    return next;
  });
  if (!updated) return std::unexpected(VoiceError(Code::Io, "voces activas: lock envenenado"));
  return std::move(*updated);
}

VoiceProfile select_catalog_voice(Lang lang, const voice_core::CatalogVoice& entry) {
  return voice_core::make_builtin_voice(lang, entry.pack_voice, voice_core::voice_display_name(entry.pack_voice),
                                        entry.gender);
}

std::expected<VoiceProfile, VoiceError> resolve_voice(const VoiceStore& store, std::string_view id) {
  // An id that parses as built in never reaches the voice folders, even when its name turns out to
  // be unknown.
  if (auto builtin = voice_core::parse_builtin_voice_id(id)) return resolve_builtin(store, builtin->first, builtin->second, id);
  return resolve_cloned(store, id);
}

VoiceProfile default_voice_for_lang(const CatalogStore* catalog, Lang lang, voice_core::Gender gender) {
  if (catalog != nullptr) {
    const auto snapshot = catalog_snapshot(*catalog);
    // Tried from strictest to loosest, and the first match in catalog order wins. With a native
    // female and a non-native male voice, a request for Male fails the first pass and takes the
    // non-native male in the second, so gender outweighs nativeness.
    const std::function<bool(const voice_core::CatalogVoice&)> passes[] = {
        [&](const auto& v) { return v.is_lang(lang) && v.native && v.gender == gender; },
        [&](const auto& v) { return v.is_lang(lang) && v.gender == gender; },
        [&](const auto& v) { return v.is_lang(lang); },
    };
    for (const auto& pass : passes) {
      const auto found = std::ranges::find_if(snapshot->voices, pass);
      if (found != snapshot->voices.end()) return select_catalog_voice(lang, *found);
    }
  }
  // Reached without a catalog or when it has no voice for the language.
  const auto& row = voice_core::default_voice(lang, gender == voice_core::Gender::Male);
  return voice_core::make_builtin_voice(lang, row.name, voice_core::voice_display_name(row.name), row.gender);
}

std::optional<VoiceProfile> active_voice_for_lang(const VoiceSelection& selection, Lang primary, Lang wanted,
                                                  const VoiceStore& store, const std::function<bool(Lang)>& ready) {
  if (const auto chosen = selection.active.find(wanted); chosen != selection.active.end()) {
    auto voice = resolve_voice(store, chosen->second);
    // An explicit choice wins over the policy for other languages and is returned without asking
    // ready.
    if (voice) return *voice;
    // A chosen voice that no longer resolves is only logged; the language then behaves as if
    // nothing had been chosen.
    kLog.warn("voice.runtime.active_missing", {{"id", chosen->second}, {"error", voice.error().display()}});
  }
  // The primary language gets a default voice regardless of other_langs and ready.
  if (wanted == primary) return default_voice_for_lang(store.catalog.get(), wanted, selection.generic_gender);
  if (selection.other_langs == OtherLangs::Skip) return std::nullopt;
  if (ready(wanted)) return default_voice_for_lang(store.catalog.get(), wanted, selection.generic_gender);
  return std::nullopt;
}

}  // namespace qv::voice_runtime
