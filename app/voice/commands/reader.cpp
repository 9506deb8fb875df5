// voice/commands/reader.cpp - the reader commands over the service and its running runtime.
#include "voice/commands/reader.hpp"

#include <mutex>
#include <utility>

#include "platform/errors/conversions.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_runtime/runtime/status.hpp"
#include "voice/preview.hpp"

namespace qv::app::voice {
namespace {

using voice_core::VoiceError;
using Answer = std::expected<json::OrderedValue, VoiceError>;

// Keys appear in the answer in the order they are assigned here, so moving a line changes the JSON
// the UI receives.
json::OrderedValue voices_json(const voice_runtime::VoiceSelection& voices) {
  json::OrderedValue active = json::OrderedValue::object();
  // The map is keyed by language code and holds an entry just for languages with a stored voice. A
  // language without one is absent rather than null, and an empty map gives an empty object.
  for (const auto& [lang, id] : voices.active) active[std::string(voice_core::lang_code(lang))] = id;
  json::OrderedValue synth = json::OrderedValue::object();
  synth["speed"] = json::f32(voices.synth.speed);
  // An unset temperature or seed is written as an explicit null, so the key is present either way.
  // A seed of 0 is a set value and comes out as 0, since the test is on the optional and not on
  // the number.
  synth["temperature"] = voices.synth.temperature ? json::OrderedValue(json::f32(*voices.synth.temperature))
                                                  : json::OrderedValue(nullptr);
  synth["seed"] = voices.synth.seed ? json::OrderedValue(*voices.synth.seed) : json::OrderedValue(nullptr);
  json::OrderedValue out = json::OrderedValue::object();
  out["active"] = std::move(active);
  out["other_langs"] = json::write(voices.other_langs);
  out["generic_gender"] = json::write(voices.generic_gender);
  out["synth"] = std::move(synth);
  return out;
}

// The runtime's status reported to the UI by a blocking job of its own, not awaited.
boost::asio::awaitable<void> report_status(async::Runtime& runtime, RuntimeHandle running) {
  // The job owns the handle it was given, so it does not lean on the service still holding this
  // runtime when the pool gets to it. The async runtime is taken by reference and must outlive the
  // spawned task.
  auto pending = runtime.run_blocking([running = std::move(running)] { voice_runtime::emit_status(*running); });
  co_await std::move(pending);
}

}  // namespace

// Shared by the get and set commands, so both answer the same shape. The absent case of
// `quality_auto` is null, which keeps it apart from a stored false.
json::OrderedValue voice_prefs_json(const VoicePrefs& prefs) {
  json::OrderedValue out = json::OrderedValue::object();
  out["reader"] = voice_chat::write_wire(prefs.reader);
  out["voices"] = voices_json(prefs.voices);
  out["output"] = voice_audio::write_device_selector(prefs.output);
  out["input"] = voice_audio::write_device_selector(prefs.input);
  out["volume"] = json::f32(prefs.volume);
  out["device"] = voice_core::write_device_spec(prefs.device);
  out["quality"] = json::write(prefs.quality);
  out["quality_auto"] = prefs.quality_auto ? json::OrderedValue(*prefs.quality_auto) : json::OrderedValue(nullptr);
  out["enroll"] = json::write(prefs.enroll);
  return out;
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_say(async::Runtime& runtime,
                                                                    std::shared_ptr<VoiceService> service,
                                                                    SayArgs args) {
  auto text = clean_preview_text(args.text);
  // A refused text returns here, before the pool or the voice runtime is touched. The caller
  // therefore gets the text error even when no runtime is running.
  if (!text) co_return std::unexpected(command_error_from_voice(text.error()));
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto job = [text = std::move(*text), lang = args.lang](std::shared_ptr<VoiceService>& voice) -> Answer {
    // The runtime is looked up inside the job, at the moment the work runs. A lookup before
    // queueing could hand over a runtime that was replaced while the job waited.
    auto running = voice->require_runtime();
    if (!running) return std::unexpected(running.error());
    // A sentence the queue did not take is a successful command with that answer, not an error.
    // Errors are left for bad text and a missing runtime.
    return json::OrderedValue((*running)->say(text, lang));
  };
  auto pending = with_service_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_reader_control(async::Runtime& runtime,
                                                                               std::shared_ptr<VoiceService> service,
                                                                               ReaderControl control) {
  // Raised on the command's task before the job is queued, so a preview stops without waiting for
  // a free pool thread. It must also stay ahead of the move of `service` below. With no runtime
  // the preview is still cancelled, and the command then answers the runtime's error.
  if (control == ReaderControl::Skip) service->preview_cancel().raise();
  auto job = [control](std::shared_ptr<VoiceService>& voice) -> Answer {
    auto running = voice->require_runtime();
    if (!running) return std::unexpected(running.error());
    voice_runtime::VoiceRuntime& reader = **running;
    // Each of the four enumerators has its case and there is no default, so compilers that warn on
    // unhandled enumerators will point here when a control is added. Without a new case the
    // command would answer null and do nothing.
    switch (control) {
      case ReaderControl::Pause: reader.pause_reader(); break;
      case ReaderControl::Resume: reader.resume_reader(); break;
      case ReaderControl::Skip: reader.skip_current(); break;
      case ReaderControl::Clear: reader.clear_reader_queue(); break;
    }
    return json::OrderedValue(nullptr);
  };
  auto pending = with_service_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// Answers from the service's settings alone, so it needs no runtime, does no blocking work and has
// no failure path.
CommandResult<json::OrderedValue> voice_reader_get(const VoiceService& service) {
  return voice_prefs_json(service.settings());
}

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_reader_set(async::Runtime& runtime,
                                                                           std::shared_ptr<VoiceService> service,
                                                                           settings::SettingsRepository repo,
                                                                           ReaderSetArgs args) {
  // The lambda is mutable because it moves the settings out of its own capture. It can therefore
  // run once: a second call would apply moved-from settings.
  auto job = [settings = std::move(args.settings)](std::shared_ptr<VoiceService>& voice) mutable -> Answer {
    // Held for the apply and for building the answer, so two sets cannot interleave their
    // restarts. It ends with the job on its pool thread, which means no mutex is held across a
    // `co_await`.
    std::lock_guard lock(voice->apply_lock());
    auto applied = voice->apply_settings(std::move(settings));
    if (!applied) return std::unexpected(applied.error());
    return voice_prefs_json(*applied);
  };
  // `service` is passed as a copy here, unlike in the other reader commands, because it is used
  // again below for the save and the status report.
  auto pending = with_service_blocking(runtime, service, std::move(job));
  auto outcome = co_await std::move(pending);
  // Settings that could not be applied are not saved, so the stored record is left as it was.
  if (!outcome) co_return outcome;
  // The settings in force now, which are the last applied ones even when two sets cross.
  auto saving = store_voice_settings(std::move(repo), service->settings());
  auto saved = co_await std::move(saving);
  // A failed save replaces the good answer with an error and skips the status report. The apply is
  // not rolled back, so the new settings stay in force for the session.
  if (!saved) co_return std::unexpected(platform::command_error_from_platform(std::move(saved.error())));
  // The runtime is fetched again because the apply may have restarted it. When there is none, the
  // set still succeeds and no status is sent.
  if (RuntimeHandle running = service->runtime()) runtime.spawn(report_status(runtime, std::move(running)), "voice.status");
  // This is the answer made by this call's own apply, not the record just saved. If A sets volume
  // 0.3, B then sets 0.6, and A reads the settings for its save after that, A stores 0.6 but
  // answers 0.3.
  co_return outcome;
}

}  // namespace qv::app::voice
