// qv/voice_runtime/runtime/cloning_context.cpp - the cloning operations' context of one runtime.
#include "qv/voice_runtime/runtime/cloning_context.hpp"

#include <algorithm>

namespace qv::voice_runtime {

// Half the cores, held between 2 and 8: 2 cores give 2, 12 give 6, 32 give 8. A count of 0 gives
// 4.
unsigned clone_cpu_threads(unsigned cores) {
  if (cores == 0) return 4;
  return std::clamp(cores / 2, 2U, 8U);
}

CloningContext make_cloning_context(const ModelManager& models, voice_core::DeviceSpec device, voice_core::Lang lang,
                                    voice_core::Quality quality, const std::filesystem::path& voices_dir,
                                    unsigned cores) {
  CloningContext context;
  context.models = models;
  context.device = device;
  context.cpu_threads = clone_cpu_threads(cores);
  context.lang = lang;
  context.quality = quality;
  // Only the path is set here, so contexts built with the same voices_dir point at the same nonce
  // file.
  context.used_nonces.path = voices_dir / kUsedNoncesFile;
  return context;
}

}  // namespace qv::voice_runtime
