// voice/preheat.cpp - the preheat threads and the throw-away render.
#include "voice/preheat.hpp"

#include <exception>
#include <span>
#include <string>
#include <utility>

#include "qv/async/thread.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_core/engine_plan.hpp"
#include "qv/voice_runtime/engines/engine_loading.hpp"
#include "qv/voice_runtime/runtime/render.hpp"
#include "qv/voice_runtime/runtime/status.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

namespace qv::app::voice {
namespace {

// Warms up the speech engine by rendering a short text whose audio is thrown away. Each request
// gets a thread that sleeps until its deadline and then does the work, while one mutex, stop flag
// and condition let shutdown cut the sleep short.
constexpr log::Target kLog{"voice"};
constexpr std::string_view kPreheatText = "OK.";

}  // namespace

void preheat_engine(voice_runtime::VoiceRuntime& runtime, const VoicePrefs& prefs, const std::filesystem::path& data_dir,
                    async::Clock& clock, const StatusReporter& report_status) {
  // Taken before the pack check, so the logged "ms" covers that check as well as engine loading
  // and rendering.
  const std::int64_t started = clock.mono_ms();
  const std::string device = voice_core::to_string(voice_runtime::hardware_plan(runtime).device);
  const voice_core::Quality quality = runtime.config().quality;
  const voice_core::Lang lang = prefs.reader.default_lang;
  const std::string lang_code(voice_core::lang_code(lang));
  const voice_runtime::ModelAccess models{data_dir / "models", runtime.catalog()};
  if (!prefs.reader.enabled) {
    kLog.info("voice.preheat.reader_off", {{"lang", lang_code}, {"device", device}});
  } else if (!voice_runtime::pack_ready(models, lang, quality)) {
    kLog.info("voice.preheat.no_models", {{"lang", lang_code}, {"device", device}});
  } else {
    const auto active = prefs.voices.active.find(lang);
    const std::string voice_id =
        active != prefs.voices.active.end()
            ? active->second
            : voice_runtime::default_voice_for_lang(runtime.catalog().get(), lang, prefs.voices.generic_gender).id;
    // Returning true asks for the next chunk, so the whole text is rendered.
    const voice_engine::ChunkSink discard = [](std::span<const float>) { return true; };
    auto rendered = voice_runtime::render_text(runtime, kPreheatText, lang, voice_id, quality, voice_core::SynthOptions{},
                                               1.0F, std::nullopt, discard);
    if (rendered) {
      kLog.info("voice.preheat.done",
                {{"lang", lang_code}, {"ms", clock.mono_ms() - started}, {"first_chunk_ms", rendered->first_chunk_ms}});
    } else {
      kLog.warn("voice.preheat.failed", {{"lang", lang_code}, {"error", rendered.error().display()}});
    }
  }
  // Reached from every branch above, so the status is reported even when nothing was rendered.
  if (report_status) report_status(runtime);
}

Preheats::Preheats(async::Clock& clock, std::filesystem::path data_dir, StatusReporter report_status)
    : clock_(clock), data_dir_(std::move(data_dir)), report_status_(std::move(report_status)) {}

// The threads use this object's members through `this`, so they must be joined before those go
// away.
Preheats::~Preheats() { stop(); }

void Preheats::spawn(RuntimeHandle runtime, VoicePrefs prefs, unsigned delay_s) {
  // Held across the thread's creation: `stop` can't slip in between the flag check and the
  // insertion and miss a thread.
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  // Widened before multiplying so that a large delay can't wrap in unsigned arithmetic; 3 s
  // becomes 3000 ms.
  const std::int64_t deadline = clock_.mono_deadline(static_cast<std::int64_t>(delay_s) * 1000);
  try {
    threads_.push_back(async::start_thread(
        "voice-preheat", [this, runtime = std::move(runtime), prefs = std::move(prefs), deadline]() mutable {
          {
            // The loop tests the flag and the clock again after each wake-up, so a spurious one
            // doesn't start the render early. The lock ends with this block, leaving `stop` free
            // to take it during a render.
            std::unique_lock wait(mutex_);
            while (!stopping_ && clock_.mono_ms() < deadline) (void)wake_.wait_until(wait, clock_, deadline);
            // Only the wait can be cut short; once rendering has begun, `stop` waits for it to
            // finish.
            if (stopping_) return;
          }
          preheat_engine(*runtime, prefs, data_dir_, clock_, report_status_);
        }));
  } catch (const std::exception& error) {
    kLog.warn("voice.preheat.spawn_failed", {{"error", error.what()}});
  }
}

void Preheats::stop() {
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    // Joining happens on the swapped-out list, after unlocking, because a waiting thread needs the
    // mutex to wake and leave. A second call finds an empty list.
    threads.swap(threads_);
  }
  threads.clear();  // joins
}

}  // namespace qv::app::voice
