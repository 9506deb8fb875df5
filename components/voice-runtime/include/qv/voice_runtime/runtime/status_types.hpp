// qv/voice_runtime/runtime/status_types.hpp - the records the runtime reports about itself.
//
// The status snapshot (hardware, engine plan, loaded engines, reader counters, language model
// states, the speech-recognition entry, the catalogue state and the native library versions) and
// the progress of a language download. Their JSON forms keep the keys in declared order.
// Lives on: any thread (plain values).
#pragma once

#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/engine_plan.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_engine/model_download.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::voice_runtime {

struct EngineStatus {
  std::string name;
  voice_core::DeviceSpec device;
  std::uint32_t sample_rate = 0;
  voice_core::Lang lang = voice_core::Lang::Es;
  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

struct ReaderStatus {
  bool enabled = false;
  bool paused = false;
  std::uint64_t pending = 0;
  std::uint64_t in_flight = 0;
  std::optional<std::uint64_t> speaking_seq;
  std::uint64_t pushed = 0;
  std::uint64_t inbox_dropped = 0;
  friend bool operator==(const ReaderStatus&, const ReaderStatus&) = default;
};

struct CatalogState {
  std::string catalog_version;
  std::uint32_t schema = 0;
  CatalogOrigin origin = CatalogOrigin::Builtin;
  std::optional<std::string> etag;
  std::uint64_t languages = 0;  // enabled languages whose code is one of the seven
  std::optional<std::int64_t> refreshed_at_ms;
  std::optional<voice_core::VoiceError> last_error;
};

struct StatusSnapshot {
  voice_core::HardwareInfo hw;
  voice_core::EnginePlan plan;
  voice_core::Quality quality = voice_core::Quality::Fast;  // the runtime's configured quality
  std::vector<EngineStatus> engines;  // in the pool's order
  ReaderStatus reader;
  std::vector<LanguageStatus> models;
  std::optional<voice_engine::ModelFileStatus> asr;
  CatalogState catalog;
  std::string qvtts_version;
  std::string whisper_version;
};

// The payload of a download event: one file's report within its language's whole download.
struct DownloadProgress {
  voice_core::Lang lang = voice_core::Lang::Es;
  std::uint64_t pack_received = 0;
  std::uint64_t pack_total = 0;
  std::string id;
  std::string file;
  voice_engine::DownloadPhase phase = voice_engine::DownloadPhase::Verifying;
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

}  // namespace qv::voice_runtime
