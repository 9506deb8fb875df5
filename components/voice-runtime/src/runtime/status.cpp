// qv/voice_runtime/runtime/status.cpp - the status snapshot, its JSON form and the downloads registry.
#include "qv/voice_runtime/runtime/status.hpp"

#include "qv/json/writer.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qv/voice_runtime/runtime/events.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

#include <algorithm>
#include <array>

namespace qv::voice_runtime {
namespace {

using voice_core::Lang;
using voice_core::VoiceError;

// Gathers the state of the hardware, engines, reader, models and catalogue into plain structs,
// then turns those structs into JSON in a separate step. `status_snapshot` calls the collectors
// one after another, so its parts are read at slightly different moments. `emit_status` sends the
// result to the event sink, and the JSON functions need only the structs, not the runtime.
// Alongside these are helpers for language downloads, which relay progress and pass cancel and
// removal to the registry, and a check that tells whether the reader is idle.
std::optional<Lang> listed_lang(const voice_core::CatalogLanguage& language) {
  if (!language.enabled) return std::nullopt;
  return voice_core::lang_from_code(language.code);
}

// Takes the first entry marked as default, else the first entry, else null for an empty list. The
// pointer leads into `catalog`, which the caller must keep alive.
const voice_core::CatalogAsr* pick_asr(const voice_core::Catalog& catalog) {
  if (catalog.asr.empty()) return nullptr;
  const auto is_default = std::find_if(catalog.asr.begin(), catalog.asr.end(), [](const auto& e) { return e.is_default; });
  return is_default != catalog.asr.end() ? &*is_default : &catalog.asr.front();
}

// Writes an absent value as null, so that the key is there in either case.
template <class T>
json::OrderedValue optional_json(const std::optional<T>& value) {
  return value ? json::OrderedValue(*value) : json::OrderedValue(nullptr);
}

std::string_view phase_name(voice_engine::DownloadPhase phase) {
  switch (phase) {
    case voice_engine::DownloadPhase::Verifying: return "verifying";
    case voice_engine::DownloadPhase::Downloading: return "downloading";
    case voice_engine::DownloadPhase::Done: return "done";
  }
  // Reached only by a value outside the enumerators. A new phase needs its own case above, or it
  // would be reported as verifying.
  return "verifying";
}

}  // namespace

json::OrderedValue file_status_json(const voice_engine::ModelFileStatus& f) {
  json::OrderedValue file = json::OrderedValue::object();
  file["id"] = f.id;
  file["file"] = f.file;
  file["size"] = f.size;
  file["state"] = voice_engine::model_file_state_name(f.state);
  // The key exists only for a partial file; readers of the JSON must not expect it in other
  // states.
  if (f.state == voice_engine::ModelFileState::Partial) file["bytes"] = f.bytes;
  file["license"] = f.license;
  file["attribution"] = f.attribution;
  return file;
}

// Each counter is loaded on its own, so the fields may not agree with each other while the reader
// is working.
ReaderStatus reader_status(const ReaderShared& reader) {
  ReaderStatus status;
  status.enabled = reader.enabled.load();
  status.paused = reader.paused.load();
  status.pending = reader.pending.load();
  status.in_flight = reader.in_flight_count();
  const std::uint64_t speaking = reader.speaking_seq.load();
  // The shared value is the sequence number plus one, with 0 for nothing speaking: a stored 1
  // means item 0, a stored 8 means item 7.
  if (speaking != 0) status.speaking_seq = speaking - 1;
  status.pushed = reader.pushed.load();
  status.inbox_dropped = reader.inbox_dropped.load();
  return status;
}

// Works in two passes: first the catalogue's languages in catalogue order, then the remaining
// known languages that still take up disk space. `listed` links the passes so that no language
// appears twice.
std::vector<LanguageStatus> models_status(const ModelManager& models, voice_core::Quality quality) {
  std::vector<LanguageStatus> out;
  const CatalogHandle catalog = catalog_snapshot(*models.catalog);
  std::array<bool, voice_core::kLangCount> listed{};
  for (const auto& language : catalog->languages) {
    const std::optional<Lang> lang = listed_lang(language);
    // Drops disabled entries, unknown codes and repeats; if a code is listed twice, its first
    // place in the catalogue decides the order.
    if (!lang || listed[voice_core::lang_index(*lang)]) continue;
    listed[voice_core::lang_index(*lang)] = true;
    out.push_back(language_status(*models.catalog, models.models_dir, *models.downloads, *lang, quality));
  }
  for (Lang lang : voice_core::kAllLangs) {
    if (listed[voice_core::lang_index(lang)]) continue;
    LanguageStatus status = language_status(*models.catalog, models.models_dir, *models.downloads, lang, quality);
    // A language the catalogue doesn't offer is shown only if it has files on disk, so that its
    // space stays visible to the user.
    if (status.bytes_on_disk > 0) out.push_back(std::move(status));
  }
  return out;
}

// The built-in catalogue is consulted only when the one in force has no speech-recognition entry
// at all. The result points into one of the two arguments.
const voice_core::CatalogAsr* choose_asr_entry(const voice_core::Catalog& in_force, const voice_core::Catalog& builtin) {
  const voice_core::CatalogAsr* entry = pick_asr(in_force);
  return entry != nullptr ? entry : pick_asr(builtin);
}

// The language plays no part in the choice. A missing model error means that both catalogues are
// without an entry; other errors come from the file check.
std::expected<voice_engine::ModelFileStatus, VoiceError> asr_model_for(const ModelManager& models, Lang /*lang*/) {
  const CatalogHandle catalog = catalog_snapshot(*models.catalog);
  // Both handles stay in locals because `entry` points into one of their catalogues and is read
  // again at the end.
  const CatalogHandle builtin = builtin_catalog();
  const voice_core::CatalogAsr* entry = choose_asr_entry(*catalog, *builtin);
  if (entry == nullptr) return std::unexpected(VoiceError(voice_core::Code::ModelMissing, "asr"));
  return voice_engine::verify_model(models.models_dir, entry->file);
}

CatalogState catalog_state(const CatalogStore& store) {
  // All fields come from one copy of the record, so that version, origin and last error belong
  // together even if a refresh lands meanwhile.
  const CatalogRecord record = store.record_snapshot();
  CatalogState state;
  state.catalog_version = record.catalog->catalog_version;
  state.schema = record.catalog->schema;
  state.origin = record.origin;
  state.etag = record.etag;
  // Counts the entries that are enabled and have a known code, not the length of the list.
  state.languages = static_cast<std::uint64_t>(std::count_if(
      record.catalog->languages.begin(), record.catalog->languages.end(),
      [](const auto& language) { return listed_lang(language).has_value(); }));
  state.refreshed_at_ms = record.refreshed_at_ms;
  state.last_error = record.last_error;
  return state;
}

// Worked out anew on each call from the hardware and the configured device and quality; nothing is
// cached here.
voice_core::EnginePlan hardware_plan(const VoiceRuntime& runtime) {
  return voice_core::plan_engine(runtime.hardware(), runtime.config().reader_device, runtime.config().quality);
}

StatusSnapshot status_snapshot(const VoiceRuntime& runtime) {
  StatusSnapshot snapshot;
  snapshot.hw = runtime.hardware();
  snapshot.plan = hardware_plan(runtime);
  snapshot.quality = runtime.config().quality;
  for (const EngineHandle& engine : runtime.engine_pool()->engines()) {
    const voice_engine::EngineInfo info = engine->info();
    snapshot.engines.push_back({info.id, info.device, info.sample_rate, info.lang});
  }
  snapshot.reader = reader_status(*runtime.reader_shared());
  snapshot.models = models_status(runtime.models(), runtime.config().quality);
  // A failed lookup isn't passed on: `asr` stays empty and becomes null in the JSON, so one
  // missing model can't cost the whole snapshot.
  if (auto asr = asr_model_for(runtime.models(), runtime.config().clone_lang)) snapshot.asr = std::move(*asr);
  snapshot.catalog = catalog_state(*runtime.catalog());
  if (const char* version = qvt_version(); version != nullptr) {
    snapshot.qvtts_version = version;
    // Cuts trailing blanks: for "ab\n" the last kept index is 1 and the erase starts at 2. If the
    // text is all blanks, nothing is found and the erase starts at 0.
    const auto end = snapshot.qvtts_version.find_last_not_of(" \t\r\n");
    snapshot.qvtts_version.erase(end == std::string::npos ? 0 : end + 1);
  }
  // No speech-recognition library is linked: its version stays empty.
  return snapshot;
}

void emit_status(const VoiceRuntime& runtime) {
  // The sink is tested first, so without one no snapshot is gathered.
  if (runtime.sink()) send_event(*runtime.sink(), RuntimeEvent{status_snapshot(runtime)});
}

// The shared pointers keep the stop flag and the whole runtime alive for as long as a copy of this
// check exists.
ReaderIdle::ReaderIdle(std::shared_ptr<const std::atomic<bool>> stop, std::shared_ptr<const VoiceRuntime> runtime)
    : stop_(std::move(stop)), runtime_(std::move(runtime)) {}

bool ReaderIdle::operator()() const {
  // A raised stop counts as not idle, so that whatever waits for idleness doesn't begin new work
  // during a stop.
  if (stop_->load()) return false;
  const ReaderShared& reader = *runtime_->reader_shared();
  // Both must be zero: an item that has left the pending count may still be in flight.
  return reader.pending.load() == 0 && reader.in_flight_count() == 0;
}

// `completed_bytes` is fixed when the callback is made, so each file of a pack needs a fresh
// callback. With 300 bytes completed in a pack of 1000, a report of 50 out of 200 gives 350 of
// 1000 for the pack and 50 of 200 for the file.
voice_engine::ProgressCallback report_download_progress(std::shared_ptr<EventSink> sink, Lang lang,
                                                        std::uint64_t completed_bytes, std::uint64_t pack_total) {
  return [sink = std::move(sink), lang, completed_bytes, pack_total](const voice_engine::DownloadProgress& report) {
    DownloadProgress progress{lang,        completed_bytes + report.bytes, pack_total, report.id, report.file,
                              report.phase, report.bytes,                   report.size};
    if (sink) send_event(*sink, RuntimeEvent{std::move(progress)});
  };
}

bool cancel_download(LanguageDownloads& downloads, Lang lang) { return downloads.cancel(lang); }

void finish_download(LanguageDownloads& downloads, Lang lang) { downloads.remove(lang); }

std::string_view catalog_origin_name(CatalogOrigin origin) {
  switch (origin) {
    case CatalogOrigin::Builtin: return "builtin";
    case CatalogOrigin::Cache: return "cache";
    case CatalogOrigin::Remote: return "remote";
  }
  // A value outside the enumerators is named as built-in.
  return "builtin";
}

json::OrderedValue reader_status_json(const ReaderStatus& status) {
  json::OrderedValue out = json::OrderedValue::object();
  out["enabled"] = status.enabled;
  out["paused"] = status.paused;
  out["pending"] = status.pending;
  out["in_flight"] = status.in_flight;
  // Null means that nothing is speaking; 0 is a real sequence number, so the two must not be
  // merged.
  out["speaking_seq"] = optional_json(status.speaking_seq);
  out["pushed"] = status.pushed;
  out["inbox_dropped"] = status.inbox_dropped;
  return out;
}

json::OrderedValue catalog_state_json(const CatalogState& state, const VoiceErrorJson& error_json) {
  json::OrderedValue out = json::OrderedValue::object();
  out["catalog_version"] = state.catalog_version;
  out["schema"] = state.schema;
  out["origin"] = catalog_origin_name(state.origin);
  out["etag"] = optional_json(state.etag);
  out["languages"] = state.languages;
  out["refreshed_at_ms"] = optional_json(state.refreshed_at_ms);
  // The caller supplies the error format, and it is called only when there is an error.
  out["last_error"] = state.last_error ? error_json(*state.last_error) : json::OrderedValue(nullptr);
  return out;
}

json::OrderedValue status_snapshot_json(const StatusSnapshot& snapshot, const VoiceErrorJson& error_json) {
  json::OrderedValue out = json::OrderedValue::object();
  out["hw"] = json::write(snapshot.hw);
  out["plan"] = json::write(snapshot.plan);
  out["quality"] = voice_core::quality_name(snapshot.quality);
  // The array is filled through this reference before another key is added to `out`, so the
  // reference isn't used after the object has grown.
  auto& engines = out["engines"] = json::OrderedValue::array();
  for (const EngineStatus& engine : snapshot.engines) {
    json::OrderedValue item = json::OrderedValue::object();
    item["name"] = engine.name;
    item["device"] = json::write(engine.device);
    item["sample_rate"] = engine.sample_rate;
    item["lang"] = voice_core::lang_code(engine.lang);
    engines.push_back(std::move(item));
  }
  out["reader"] = reader_status_json(snapshot.reader);
  auto& models = out["models"] = json::OrderedValue::array();
  for (const LanguageStatus& status : snapshot.models) models.push_back(language_status_json(status));
  out["asr"] = snapshot.asr ? file_status_json(*snapshot.asr) : json::OrderedValue(nullptr);
  out["catalog"] = catalog_state_json(snapshot.catalog, error_json);
  out["qvtts_version"] = snapshot.qvtts_version;
  out["whisper_version"] = snapshot.whisper_version;
  return out;
}

// The `pack_` keys measure the whole language pack, while `received` and `total` measure the one
// file named here.
json::OrderedValue download_progress_json(const DownloadProgress& progress) {
  json::OrderedValue out = json::OrderedValue::object();
  out["lang"] = voice_core::lang_code(progress.lang);
  out["pack_received"] = progress.pack_received;
  out["pack_total"] = progress.pack_total;
  out["id"] = progress.id;
  out["file"] = progress.file;
  out["phase"] = phase_name(progress.phase);
  out["received"] = progress.received;
  out["total"] = progress.total;
  return out;
}

}  // namespace qv::voice_runtime
