// qv/voice_runtime/engines/engine_loading.cpp - pack checks, the device choice and the engine load.
#include "qv/voice_runtime/engines/engine_loading.hpp"

#include <chrono>
#include <fmt/format.h>

#include "qv/log/log.hpp"
#include "qv/voice_core/engine_plan.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "qv/voice_engine/qvtts_engine.hpp"

namespace qv::voice_runtime {
namespace {

// Turns a language and a quality into a loaded engine: it resolves the pack, checks both files on
// disk, settles the device, loads and logs the time taken. load() uses the configured quality and
// load_with() a given one, and both go through engine_spec_for. pack_ready and
// pack_status_for_engine answer questions about a pack without loading anything.
constexpr log::Target kLog{"voice"};

std::string catalog_version(const ModelAccess& access) {
  return access.catalog->record_snapshot().catalog->catalog_version;
}

}  // namespace

std::expected<EngineFiles, voice_core::VoiceError> engine_spec_for(const ModelAccess& access, voice_core::Lang lang,
                                                                   voice_core::Quality quality) {
  auto pack = resolve_pack(*access.catalog, lang, quality);
  if (!pack) {
    return std::unexpected(pack.error());
  }
  // The model is checked first, so when both files fail, the ModelMissing error carries the
  // model's file name.
  for (const voice_core::CatalogFile* file : {&pack->model, &pack->voices}) {
    if (!voice_engine::model_ok(access.models_dir, *file)) {
      return std::unexpected(voice_core::VoiceError(voice_core::Code::ModelMissing, file->file));
    }
  }
  return EngineFiles{access.models_dir / pack->model.file, access.models_dir / pack->voices.file};
}

// Applies the same tests as engine_spec_for, but an unknown pack and a failed file both come back
// as a plain false.
bool pack_ready(const ModelAccess& access, voice_core::Lang lang, voice_core::Quality quality) {
  auto pack = resolve_pack(*access.catalog, lang, quality);
  return pack && voice_engine::model_ok(access.models_dir, pack->model) &&
         voice_engine::model_ok(access.models_dir, pack->voices);
}

// The text changes when either file's hash or the catalogue version changes, so comparing two of
// them shows whether the pack's listing moved. It does not look at the disk, and a pack that
// cannot be resolved gives "-:" and the version.
std::string pack_status_for_engine(const ModelAccess& access, voice_core::Lang lang, voice_core::Quality quality) {
  const std::string version = catalog_version(access);
  auto pack = resolve_pack(*access.catalog, lang, quality);
  if (!pack) {
    return fmt::format("-:{}", version);
  }
  return fmt::format("{}:{}:{}", pack->model.sha256, pack->voices.sha256, version);
}

// hardware must not be null when the device is Auto, because load_with then reads it without a
// test.
QvttsEngineFactory::QvttsEngineFactory(ModelAccess access, voice_core::Quality configured, voice_core::DeviceSpec device,
                                       std::shared_ptr<voice_engine::HardwareInfoCell> hardware)
    : access_(std::move(access)), configured_(configured), device_(device), hardware_(std::move(hardware)) {}

std::expected<EngineHandle, voice_core::VoiceError> QvttsEngineFactory::load(voice_core::Lang lang) {
  return load_with(lang, configured_);
}

std::expected<EngineHandle, voice_core::VoiceError> QvttsEngineFactory::load_with(voice_core::Lang lang,
                                                                                  voice_core::Quality quality) {
  auto files = engine_spec_for(access_, lang, quality);
  if (!files) {
    return std::unexpected(files.error());
  }
  // Works on a copy, so device_ stays Auto and the next load plans again from the hardware
  // information.
  voice_core::DeviceSpec device = device_;
  if (device.kind == voice_core::DeviceSpec::Kind::Auto) {
    const voice_core::EnginePlan plan = voice_core::plan_engine(hardware_->get(), device, quality);
    device = plan.device;
    // Only the plan's device is taken. The files were already resolved for the requested quality,
    // so a different recommendation is logged and not applied.
    if (plan.quality != quality) {
      kLog.warn("voice.runtime.plan_quality",
                {{"msg", "el plan recomienda otra calidad; se usa la configurada"},
                 {"configured", voice_core::quality_name(quality)},
                 {"recommended", voice_core::quality_name(plan.quality)}});
    }
  }
  // A steady clock never goes backwards, so a change of the system time cannot distort the
  // measured load.
  const auto started = std::chrono::steady_clock::now();
  auto engine = voice_engine::QvttsEngine::load(
      {.model_path = files->model, .voices_path = files->voices, .device = device, .flash_attn = true, .lang = lang});
  if (!engine) {
    return std::unexpected(engine.error());
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // Logs the device the engine itself reports, not the one asked for.
  kLog.info("voice.runtime.engine_loaded", {{"lang", voice_core::lang_code(lang)},
                                            {"quality", voice_core::quality_name(quality)},
                                            {"device", voice_core::to_string((*engine)->info().device)},
                                            {"ms", static_cast<std::uint64_t>(ms.count())}});
  return EngineHandle(std::move(*engine));
}

}  // namespace qv::voice_runtime
