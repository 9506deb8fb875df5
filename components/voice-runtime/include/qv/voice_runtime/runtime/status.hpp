// qv/voice_runtime/runtime/status.hpp - the runtime's status, the reader-idle test and the
// registry of language downloads.
//
// `status_snapshot` never fails: a broken lock gives the empty or zero value of its part, a
// speech-recognition entry that cannot be found gives none. Each part is read under its own lock
// only, released before the next. The hardware is probed once per runtime, on first use.
// `models_status` and the snapshot may hash model files whose stamp does not match, so callers
// run them off the UI thread.
// Lives on: any thread.
// Errors: qv::voice_core::VoiceError (ModelMissing "asr" from `asr_model_for`).
#pragma once

#include "qv/json/value.hpp"
#include "qv/voice_runtime/catalog/model_manager.hpp"
#include "qv/voice_runtime/reader/reader_types.hpp"
#include "qv/voice_runtime/runtime/status_types.hpp"

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace qv::voice_runtime {

class VoiceRuntime;

[[nodiscard]] StatusSnapshot status_snapshot(const VoiceRuntime& runtime);
// Hands the snapshot to the runtime's sink as a status event.
void emit_status(const VoiceRuntime& runtime);
// The engine plan for the runtime's hardware, reader device and quality.
[[nodiscard]] voice_core::EnginePlan hardware_plan(const VoiceRuntime& runtime);
[[nodiscard]] ReaderStatus reader_status(const ReaderShared& reader);
// The catalogue's enabled languages of the seven, in its order, then the other languages whose
// files are still on disk.
[[nodiscard]] std::vector<LanguageStatus> models_status(const ModelManager& models, voice_core::Quality quality);
// The file status of the speech-recognition entry for `lang` in the catalogue in force, else in
// the built-in one; ModelMissing "asr" when neither has any.
[[nodiscard]] std::expected<voice_engine::ModelFileStatus, voice_core::VoiceError> asr_model_for(
    const ModelManager& models, voice_core::Lang lang);
// The entry `asr_model_for` reads: the default one of `in_force`, else its first, else the same
// among `builtin`'s; null when neither has any. Entries carry no language of their own.
[[nodiscard]] const voice_core::CatalogAsr* choose_asr_entry(const voice_core::Catalog& in_force,
                                                             const voice_core::Catalog& builtin);
[[nodiscard]] CatalogState catalog_state(const CatalogStore& store);

// False once `stop` is set; else true while the reader has nothing pending and nothing in flight.
class ReaderIdle {
 public:
  ReaderIdle(std::shared_ptr<const std::atomic<bool>> stop, std::shared_ptr<const VoiceRuntime> runtime);
  [[nodiscard]] bool operator()() const;

 private:
  std::shared_ptr<const std::atomic<bool>> stop_;
  std::shared_ptr<const VoiceRuntime> runtime_;
};

// A progress callback for one file of a language download: each report becomes one download
// event, with the bytes of the files already completed added to the file's own.
[[nodiscard]] voice_engine::ProgressCallback report_download_progress(std::shared_ptr<EventSink> sink,
                                                                      voice_core::Lang lang,
                                                                      std::uint64_t completed_bytes,
                                                                      std::uint64_t pack_total);

// Sets the cancel flag of the language's running download: false when none is registered. The
// entry stays until `finish_download`.
[[nodiscard]] bool cancel_download(LanguageDownloads& downloads, voice_core::Lang lang);
void finish_download(LanguageDownloads& downloads, voice_core::Lang lang);

// The JSON forms, keys in declared order. `error_json` writes the catalogue's last error the way
// the voice service writes a VoiceError.
using VoiceErrorJson = std::function<json::OrderedValue(const voice_core::VoiceError&)>;
[[nodiscard]] json::OrderedValue reader_status_json(const ReaderStatus& status);
// A model file's entry: "id", "file", "size", "state" ("bytes" while partial), "license", "attribution".
[[nodiscard]] json::OrderedValue file_status_json(const voice_engine::ModelFileStatus& file);
[[nodiscard]] json::OrderedValue catalog_state_json(const CatalogState& state, const VoiceErrorJson& error_json);
[[nodiscard]] json::OrderedValue status_snapshot_json(const StatusSnapshot& snapshot, const VoiceErrorJson& error_json);
[[nodiscard]] json::OrderedValue download_progress_json(const DownloadProgress& progress);
// "builtin", "cache", "remote".
[[nodiscard]] std::string_view catalog_origin_name(CatalogOrigin origin);

}  // namespace qv::voice_runtime
