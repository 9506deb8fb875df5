// qv/voice_runtime/engines/engine_loading.hpp - finding, checking and loading a language pack's engine.
//
// `ModelAccess` is what loading reads: the models folder and the catalogue in force. A pack is
// ready when the catalogue names one for (language, quality) and both of its files (model, then
// voices) are present and verified against their stamps; its status text ("{model sha}:{voices
// sha}:{catalogue version}", or "-:{version}") changes whenever the files or the catalogue do.
// `QvttsEngineFactory` loads a checked pack on the configured device, or on the device the
// hardware plan picks; a plan that would choose another quality is logged and overruled.
//
// Lives on: any thread (the catalogue is read as a snapshot; the hardware is probed once).
// Errors: qv::voice_core::VoiceError: resolve_pack's, ModelMissing with the failing file's name,
// the engine's own load errors unchanged.
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_engine/hardware_info_cell.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"
#include "qv/voice_runtime/engines/engine_pool.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace qv::voice_runtime {

struct ModelAccess {
  std::filesystem::path models_dir;
  std::shared_ptr<const CatalogStore> catalog;
};

struct EngineFiles {
  std::filesystem::path model;
  std::filesystem::path voices;
};

[[nodiscard]] std::expected<EngineFiles, voice_core::VoiceError> engine_spec_for(const ModelAccess& access,
                                                                                voice_core::Lang lang,
                                                                                voice_core::Quality quality);
[[nodiscard]] bool pack_ready(const ModelAccess& access, voice_core::Lang lang, voice_core::Quality quality);
[[nodiscard]] std::string pack_status_for_engine(const ModelAccess& access, voice_core::Lang lang,
                                                 voice_core::Quality quality);

class QvttsEngineFactory final : public EngineFactory {
 public:
  QvttsEngineFactory(ModelAccess access, voice_core::Quality configured, voice_core::DeviceSpec device,
                     std::shared_ptr<voice_engine::HardwareInfoCell> hardware);

  [[nodiscard]] std::expected<EngineHandle, voice_core::VoiceError> load(voice_core::Lang lang) override;
  [[nodiscard]] std::expected<EngineHandle, voice_core::VoiceError> load_with(voice_core::Lang lang,
                                                                              voice_core::Quality quality) override;

 private:
  ModelAccess access_;
  voice_core::Quality configured_;
  voice_core::DeviceSpec device_;
  std::shared_ptr<voice_engine::HardwareInfoCell> hardware_;
};

}  // namespace qv::voice_runtime
