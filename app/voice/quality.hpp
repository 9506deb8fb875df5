// voice/quality.hpp - raising the model quality on its own when the machine and the packs allow.
//
// With quality_auto on, the step looks for a quality above the current one Q whose packs are on
// disk for every language ready at Q, takes the engine plan's quality T for the compute device
// (at most "fast" when the plan runs on the CPU), and, when T is above Q and ready for those
// languages, restarts the runtime at T under the apply lock. Only after the restart succeeded are
// the presets at Q of languages ready at T raised, "voice.quality_auto" logged and the presets
// snapshot "voice://presets" emitted; a failed restart changes nothing. It never lowers the
// quality and defers ("voice.quality_auto_deferred") while a live runs or the reader is busy.
//
// Lives on: the step on the blocking pool; `run_quality_auto` on a task of the runtime.
// Errors: qv::voice_core::VoiceError from the step (logged, never returned by `run_quality_auto`).
#pragma once

#include <expected>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "platform/events.hpp"
#include "qv/async/runtime.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "settings/settings_repository.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

struct QualityTuning {
  std::shared_ptr<VoiceService> service;
  std::function<voice_core::HardwareInfo()> hardware;  // the machine's probe
  std::shared_ptr<platform::UiEventSink> emitter;        // "voice://presets"
};

// True when a live runs or the reader has pending, in-flight or spoken items.
[[nodiscard]] bool voice_busy(const VoiceService& service, voice_runtime::VoiceRuntime& runtime);
// Whether the quality changed.
[[nodiscard]] std::expected<bool, voice_core::VoiceError> quality_auto_step(const QualityTuning& tuning);
// Runs the step on the pool, logs its failure and stores raised settings; true when raised.
[[nodiscard]] boost::asio::awaitable<bool> run_quality_auto(QualityTuning tuning, settings::SettingsRepository repo,
                                                            async::Runtime& runtime);
// Publishes the running runtime's presets document as "voice://presets" (nothing without one).
void emit_presets(const VoiceService& service, platform::UiEventSink& emitter);

}  // namespace qv::app::voice
