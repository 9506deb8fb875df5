// voice/commands/calibration.cpp - the pack's files handed to the engine's calibration.
#include "voice/commands/calibration.hpp"

#include <utility>

#include "qv/voice_engine/run_calibration.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"
#include "qv/voice_runtime/engines/engine_loading.hpp"

namespace qv::app::voice {

std::expected<voice_engine::Calibration, voice_core::VoiceError> calibration_job(
    const voice_runtime::VoiceRuntime& runtime, voice_core::Lang lang, bool force) {
  // The quality is read once and used for both lookups, so the files and the hash below describe
  // the same pack.
  const voice_core::Quality quality = runtime.config().quality;
  const voice_runtime::ModelAccess access{runtime.config().root / "models", runtime.catalog()};
  auto files = voice_runtime::engine_spec_for(access, lang, quality);
  if (!files) return std::unexpected(files.error());
  // The engine spec supplies the file paths and the pack supplies the model's hash. Both lookups
  // must succeed before the calibration starts, so a failure in either leaves the cache folder
  // untouched.
  auto pack = voice_runtime::resolve_pack(*runtime.catalog(), lang, quality);
  if (!pack) return std::unexpected(pack.error());
  voice_engine::CalibrationSpec calibration;
  calibration.model_path = files->model;
  calibration.voices_path = files->voices;
  // This hash is the one the catalogue states for the model; it is not computed from the file
  // here.
  calibration.model_sha256 = pack->model.sha256;
  calibration.lang = lang;
  return voice_engine::run_calibration(calibration, runtime.hardware(), runtime.config().root / "cache", force);
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_calibrate(async::Runtime& runtime,
                                                                          std::shared_ptr<VoiceService> service,
                                                                          CalibrateArgs args) {
  // The settings must be read before `service` is moved into the call below. `value_or` evaluates
  // its argument either way, so they are read even when a language was given.
  const voice_core::Lang lang = args.lang.value_or(service->settings().reader.default_lang);
  const bool force = args.force.value_or(false);
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto job = [lang, force](RuntimeHandle& running) { return calibration_job(*running, lang, force); };
  auto pending = with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::voice
