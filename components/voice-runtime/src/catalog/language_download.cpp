// qv/voice_runtime/catalog/language_download.cpp - a pack's two files, each on its own thread.
#include "qv/voice_runtime/catalog/language_download.hpp"

#include "qv/voice_engine/model_download.hpp"
#include "qv/voice_runtime/runtime/status.hpp"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// One file, on a "voice-download" thread that this call joins.
std::expected<void, VoiceError> fetch_on_thread(voice_engine::ModelDownloader& downloader,
                                                const voice_core::CatalogFile& entry,
                                                const voice_engine::ProgressCallback& progress,
                                                const std::atomic<bool>& cancel) {
  // Stays empty until the worker stores a result, so an empty value after the join means the
  // download threw. The worker writes it and this thread reads it after join(), so no lock is
  // needed.
  std::optional<std::expected<std::filesystem::path, VoiceError>> outcome;
  std::thread worker;
  try {
    worker = std::thread([&] {
      pthread_setname_np(pthread_self(), "voice-download");
      try {
        outcome = voice_engine::run_download(downloader, entry, progress, cancel);
      } catch (...) {
        // An exception that leaves a thread's function ends the process through std::terminate.
        // Here it becomes an empty outcome instead, reported after the join.
        outcome.reset();
      }
    });
  } catch (const std::system_error& error) {
    return std::unexpected(VoiceError(Code::Io, std::string("hilo de descarga: ") + error.what()));
  }
  // The worker holds references to this call's locals and arguments, so the join must come before
  // any return once the thread has started.
  worker.join();
  if (!outcome) return std::unexpected(VoiceError(Code::Download, "el hilo de descarga terminó con pánico"));
  if (!*outcome) return std::unexpected(outcome->error());
  return {};
}

}  // namespace

// Blocks the caller while the model file and then the voices file are fetched; if the first fails,
// the second is not tried.
std::expected<void, VoiceError> download_language(const ModelManager& models, voice_core::Lang lang,
                                                  voice_core::Quality quality) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Check and registration are one step, so two calls for the same language cannot both go on. The
  // key has no quality: a second quality of that language is refused too.
  if (!models.downloads->try_add(lang, cancel)) {
    return std::unexpected(VoiceError(Code::Download, std::string(voice_core::lang_code(lang)) + " ya se está descargando"));
  }
  // Called on the spot, so that its early returns land here and still reach finish_download below,
  // which needs to run before the language can be downloaded again.
  auto fetched = [&]() -> std::expected<void, VoiceError> {
    auto pack = resolve_pack(*models.catalog, lang, quality);
    if (!pack) return std::unexpected(pack.error());
    if (!models.downloader) return std::unexpected(VoiceError(Code::Download, "sin cliente de descarga"));
    const std::uint64_t total = pack->model.size + pack->voices.size;
    std::uint64_t offset = 0;
    for (const voice_core::CatalogFile* entry : {&pack->model, &pack->voices}) {
      // The offset makes two files read as one download: with a model of 300 bytes and voices of
      // 20, the total is 320 and the second file starts at 300.
      const auto progress = report_download_progress(models.sink, lang, offset, total);
      if (auto one = fetch_on_thread(*models.downloader, *entry, progress, *cancel); !one) return one;
      offset += entry->size;
    }
    return {};
  }();
  finish_download(*models.downloads, lang);
  return fetched;
}

}  // namespace qv::voice_runtime
