// voice/commands/speed.cpp - speed and volume into the preset in force or the stored settings.
#include "voice/commands/speed.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/errors/conversions.hpp"
#include "qv/voice_runtime/preset_ops.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "voice/commands/presets.hpp"
#include "voice/settings.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// The preset in force with the new value, written back to "presets.json" under its lock.
std::expected<voice_runtime::VoicePreset, VoiceError> store_in_preset(const voice_runtime::PresetStore& store,
                                                                      const std::string& id, ReaderKnob knob,
                                                                      float value) {
  // Reading, changing and writing the file happen under one hold of the lock. If the lock were
  // released between the read and the write, a preset saved by another command in that gap would
  // be overwritten by the older list.
  auto written = store.lock->with([&](std::monostate&) -> std::expected<voice_runtime::VoicePreset, VoiceError> {
    auto list = voice_runtime::read_presets_file(store.path);
    if (!list) return std::unexpected(list.error());
    // The id comes from the reader's slots while the list is read fresh from disk, so the preset
    // may already be gone. That case is answered as invalid input and nothing is written.
    const auto found = std::ranges::find(list->presets, id, &voice_runtime::VoicePreset::id);
    if (found == list->presets.end()) {
      return std::unexpected(VoiceError(Code::InvalidInput, "perfil de lectura inexistente: " + id));
    }
    (knob == ReaderKnob::Speed ? found->speed : found->volume) = value;
    found->updated_at_ms = store.now_ms();
    // Copied out because `found` points into `list`, which ends with this lambda.
    voice_runtime::VoicePreset changed = *found;
    if (auto saved = voice_runtime::write_presets_file(store.path, *list); !saved) return std::unexpected(saved.error());
    return changed;
  });
  // There are two layers of failure: the outer one means the lock could not run the work, the
  // inner one is the file or lookup error. The return below hands on the inner result, error or
  // preset.
  if (!written) return std::unexpected(voice_runtime::broken_preset_store());
  return std::move(*written);
}

}  // namespace

std::expected<json::OrderedValue, VoiceError> set_reader_knob(VoiceService& service, ReaderKnob knob, double value) {
  const auto narrowed = static_cast<float>(value);
  // This check has to come before the clamp. NaN compares false against both bounds, so
  // `std::clamp` would let it through to the preset or the settings.
  if (!std::isfinite(narrowed)) {
    return std::unexpected(VoiceError(Code::InvalidInput, knob == ReaderKnob::Speed ? "velocidad inválida" : "volumen inválido"));
  }
  // Out-of-range values are pulled to the nearest bound and not refused: speed 2.0 becomes 1.5,
  // speed 0.5 becomes 0.7 and volume -0.2 becomes 0.
  const float clamped = knob == ReaderKnob::Speed ? std::clamp(narrowed, 0.7F, 1.5F) : std::clamp(narrowed, 0.0F, 1.0F);
  auto running = service.require_runtime();
  if (!running) return std::unexpected(running.error());
  voice_runtime::VoiceRuntime& runtime = **running;

  // The value goes to one place. With a preset in force the stored settings keep their own speed
  // and volume, and they count again once no preset is in force.
  if (const auto preset = voice_runtime::current_preset(*runtime.slots())) {
    auto changed = store_in_preset(runtime.presets(), preset->id, knob, clamped);
    if (!changed) return std::unexpected(changed.error());
    // Reached after the file is written, so a failed write leaves the reader with its former
    // value. The changed preset is made current again so that the reader picks up the new number.
    runtime.make_preset_current(std::move(*changed));
  } else {
    const VoicePrefs prefs = service.update_settings([&](VoicePrefs& stored) {
      (knob == ReaderKnob::Speed ? stored.voices.synth.speed : stored.volume) = clamped;
    });
    if (knob == ReaderKnob::Speed) {
      // Speed is part of the synthesis options, so the reader gets the whole updated voice
      // selection. Volume stands alone and is sent as the clamped number.
      runtime.set_reader_synth(prefs.voices);
    } else {
      runtime.set_reader_volume(clamped);
    }
  }
  publish_presets(service);
  // The answer is loaded anew after the change, so it carries the new value and `updated_at_ms`
  // when a preset was edited.
  auto list = voice_runtime::load_presets(runtime);
  if (!list) return std::unexpected(list.error());
  return json::write(*list);
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_reader_knob_set(async::Runtime& runtime,
                                                                                std::shared_ptr<VoiceService> service,
                                                                                settings::SettingsRepository repo,
                                                                                ReaderKnob knob, double value) {
  // Each awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto job = [knob, value](std::shared_ptr<VoiceService>& voice) { return set_reader_knob(*voice, knob, value); };
  // `service` is copied and not moved, since the save below still reads its settings.
  auto pending = with_service_blocking(runtime, service, std::move(job));
  auto outcome = co_await std::move(pending);
  if (!outcome) co_return outcome;
  // Runs in both cases. When the value went into a preset, this call changed nothing in the stored
  // settings and the save just writes the current ones. They are read after the job, so a change
  // made meanwhile by another command is included.
  auto saving = store_voice_settings(std::move(repo), service->settings());
  auto saved = co_await std::move(saving);
  if (!saved) co_return std::unexpected(platform::command_error_from_platform(std::move(saved.error())));
  co_return outcome;
}

}  // namespace qv::app::voice
