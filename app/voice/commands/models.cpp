// voice/commands/models.cpp - downloading, listing, deleting and cancelling language packs.
#include "voice/commands/models.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "qv/voice_runtime/catalog/language_download.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"
#include "qv/voice_runtime/catalog/language_removal.hpp"
#include "qv/voice_runtime/runtime/status.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "voice/catalog_state.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// Answers the language-pack commands through the runtime's model manager, which brings together
// the catalogue, the models directory and the table of downloads. The status and listing calls
// only read, while download and delete emit a status once their work has succeeded. A delete and a
// running download of the same language meet in the shared downloads table: the delete asks for a
// cancel there and then polls until the download is gone. These calls block their thread, in the
// delete's case by sleeping.
json::OrderedValue languages_json(const voice_runtime::VoiceRuntime& runtime) {
  json::OrderedValue out = json::OrderedValue::array();
  for (const auto& status : voice_runtime::models_status(runtime.models(), runtime.config().quality)) {
    out.push_back(voice_runtime::language_status_json(status));
  }
  return out;
}

// Waits, in 20 ms steps for at most 10 s, until the language has no running download.
bool download_stopped(const voice_runtime::LanguageDownloads& downloads, voice_core::Lang lang) {
  // The steady clock keeps the limit independent of changes to the system time. With 10000 ms and
  // steps of 20 ms there are at most about 500 polls.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeleteWaitMs);
  while (voice_runtime::is_downloading(downloads, lang)) {
    // Tested after the download check, so a download that has ended counts as stopped even if the
    // deadline has passed, and one that was already over returns true without a sleep.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kDeletePollMs));
  }
  return true;
}

}  // namespace

std::expected<json::OrderedValue, VoiceError> voice_language_download(const voice_runtime::VoiceRuntime& runtime,
                                                                      const LanguageDownloadArgs& args) {
  const voice_core::Quality quality = args.quality.value_or(runtime.config().quality);
  const voice_runtime::ModelManager& models = runtime.models();
  // Returns only when the pack is done or has failed; after a failure no status is emitted from
  // here.
  if (auto downloaded = voice_runtime::download_language(models, args.lang, quality); !downloaded) {
    return std::unexpected(downloaded.error());
  }
  voice_runtime::emit_status(runtime);
  // Read after the download and for the quality just fetched, which may differ from the configured
  // one when the caller asked for another.
  return voice_runtime::language_status_json(
      voice_runtime::language_status(*models.catalog, models.models_dir, *models.downloads, args.lang, quality));
}

std::expected<json::OrderedValue, VoiceError> voice_models_status(const voice_runtime::VoiceRuntime& runtime) {
  json::OrderedValue out = json::OrderedValue::object();
  out["languages"] = languages_json(runtime);
  // This entry follows the configured clone_lang, not the languages listed above; with no model
  // for it, the key stays and holds null.
  auto asr = voice_runtime::asr_model_for(runtime.models(), runtime.config().clone_lang);
  out["asr"] = asr ? voice_runtime::file_status_json(*asr) : json::OrderedValue(nullptr);
  out["catalog"] = catalog_state_value(runtime);
  return out;
}

std::expected<json::OrderedValue, VoiceError> voice_languages(const voice_runtime::VoiceRuntime& runtime) {
  return languages_json(runtime);
}

std::expected<json::OrderedValue, VoiceError> voice_language_delete(const voice_runtime::VoiceRuntime& runtime,
                                                                    const LanguageArgs& args) {
  const voice_runtime::ModelManager& models = runtime.models();
  // Comes before the file removal, so the pool gives up the language's engines while their files
  // are still in place. It is not undone if the delete then fails: the files stay, but the engines
  // have been evicted.
  runtime.engine_pool()->evict_lang(args.lang);
  // The wait is skipped when there was no download to cancel. On a timeout the delete gives up,
  // because a download still running could write files while they are being removed.
  if (voice_runtime::cancel_download(*models.downloads, args.lang) && !download_stopped(*models.downloads, args.lang)) {
    std::string detail = "la descarga de ";
    detail.append(voice_core::lang_code(args.lang)).append(" no se detuvo");
    return std::unexpected(VoiceError(Code::Download, std::move(detail)));
  }
  auto freed = voice_runtime::remove_language_files(*models.catalog, models.models_dir, args.lang);
  if (!freed) return std::unexpected(freed.error());
  voice_runtime::emit_status(runtime);
  json::OrderedValue out = json::OrderedValue::object();
  out["freed_bytes"] = *freed;
  return out;
}

std::expected<json::OrderedValue, VoiceError> voice_language_cancel(const voice_runtime::VoiceRuntime& runtime,
                                                                    const LanguageArgs& args) {
  json::OrderedValue out = json::OrderedValue::object();
  // Does not wait for the download to end, unlike the delete, so it may still be running when this
  // answer arrives.
  out["cancelled"] = voice_runtime::cancel_download(*runtime.models().downloads, args.lang);
  return out;
}

}  // namespace qv::app::voice
