// qv/voice_runtime/runtime/cloning_context.hpp - what the voice-cloning operations work with.
//
// The start makes one per runtime: a copy of the model manager, the compute device and language
// of the cloning operations, the reader's quality, a CPU thread count from the machine's cores,
// and the store of used consent nonces. The store is only a path ("used-nonces.json" in the
// voices folder) with the lock that every reader and writer of the file holds for the whole
// sequence; the start neither reads nor creates the file.
// Lives on: any thread (the copy is immutable; the nonce lock guards the file).
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_runtime/catalog/model_manager.hpp"
#include "qv/voice_runtime/guarded.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <variant>

namespace qv::voice_runtime {

inline constexpr std::string_view kUsedNoncesFile = "used-nonces.json";

struct UsedNonces {
  std::filesystem::path path;
  std::shared_ptr<Guarded<std::monostate>> lock = std::make_shared<Guarded<std::monostate>>();
};

struct CloningContext {
  ModelManager models;
  voice_core::DeviceSpec device = voice_core::DeviceSpec::automatic();
  unsigned cpu_threads = 4;
  voice_core::Lang lang = voice_core::Lang::Es;
  voice_core::Quality quality = voice_core::Quality::Fast;
  UsedNonces used_nonces;
};

// Half of `cores`, at least 2 and at most 8; 4 when the count is unknown (0).
[[nodiscard]] unsigned clone_cpu_threads(unsigned cores);

[[nodiscard]] CloningContext make_cloning_context(const ModelManager& models, voice_core::DeviceSpec device,
                                                  voice_core::Lang lang, voice_core::Quality quality,
                                                  const std::filesystem::path& voices_dir, unsigned cores);

}  // namespace qv::voice_runtime
