// qv/voice_runtime/runtime/voice_runtime.hpp - starting, steering and stopping the voice runtime.
//
// `start_runtime` creates the "voices" and "models" folders, makes the model manager (its
// downloader connects only when a download runs), puts the catalogue cache (or the built-in
// catalogue) in force, builds the engine pool, reads the active voices and the active
// preset, and starts seven named threads in this order: "voice-plan", "voice-synth", "voice-out"
// (the chat reader) and "voice-act-fast", "voice-act-synth", "voice-act-out", "voice-act-ev"
// (the actions). It opens no connection, loads no model and opens no audio device: engines load
// on first use, outputs open on their first audio. A thread that cannot be created fails the start
// with EngineInit "hilo {name}: {error}" and every thread already started is stopped and joined
// first. A thread body that fails is caught, logged "voice.runtime.thread_failed" with its name,
// and closes its queues so that its neighbours end; a failed planner leaves the reader disabled.
// `shutdown_actions` (answering every open ticket Failed "VOICE_CANCELLED" / "runtime_restarted",
// in ascending order, before the event lane ends) and `stop_reader` may each run more than once;
// destroying the runtime stops and joins its chat simulation, then runs both.
//
// Lives on: any thread (the runtime is shared by its owner's threads; each control returns at once).
// Errors: qv::voice_core::VoiceError (Io for folders, EngineInit for threads).
#pragma once

#include "qv/async/clock.hpp"
#include "qv/voice_audio/devices.hpp"
#include "qv/voice_core/device_spec.hpp"
#include "qv/voice_core/hardware_info.hpp"
#include "qv/voice_engine/hardware_info_cell.hpp"
#include "qv/voice_runtime/actions/actions_handle.hpp"
#include "qv/voice_runtime/catalog/catalog_source.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "qv/voice_runtime/catalog/language_packs.hpp"
#include "qv/voice_runtime/catalog/model_manager.hpp"
#include "qv/voice_runtime/engines/engine_pool.hpp"
#include "qv/voice_runtime/guarded.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/reader/planner.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/runtime/cloning_context.hpp"
#include "qv/voice_runtime/runtime/simulation.hpp"

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>


namespace qv::voice_audio {
class AudioHost;
}

namespace qv::voice_runtime {

struct RuntimeConfig {
  voice_audio::DeviceSelector output_device;
  std::filesystem::path root;
  std::optional<std::string> app_version;
  voice_core::DeviceSpec reader_device = voice_core::DeviceSpec::automatic();
  voice_core::Quality quality = voice_core::Quality::Fast;
  float volume = 1.0F;
  std::shared_ptr<LanguageDownloads> downloads;
  std::size_t engine_capacity = 2;
  std::optional<std::string> model_base_url;
  std::optional<std::string> catalog_url;
  voice_core::Lang clone_lang = voice_core::Lang::Es;
  voice_core::DeviceSpec clone_device = voice_core::DeviceSpec::automatic();
  // The lock of "presets.json"; an owner that starts one runtime after another hands each the
  // same lock, so an old and a new runtime never write the file at once. None: a lock of its own.
  std::shared_ptr<Guarded<std::monostate>> presets_lock;
  // The lock of "voices/active.json", shared the same way. None: a lock of its own.
  std::shared_ptr<Guarded<std::monostate>> active_voices_lock;
};

// Starts a named thread running `body`, or says why it could not.
using ThreadSpawner =
    std::function<std::expected<std::jthread, std::string>(const std::string& name, std::function<void()> body)>;

[[nodiscard]] ThreadSpawner system_thread_spawner();

// What the runtime uses of the machine; tests put fakes here.
struct RuntimeServices {
  std::shared_ptr<voice_audio::AudioHost> audio_host;  // for the two output factories
  OutputFactory reader_output;                         // overrides the host's, when set
  OutputFactory actions_output;
  std::shared_ptr<EngineFactory> engine_factory;  // overrides the model files' factory, when set
  async::Clock* clock = nullptr;                  // the system clock when null
  ThreadSpawner spawner;                          // system threads when empty
  std::shared_ptr<voice_engine::HardwareInfoCell> hardware;  // probes this machine when null
};

// The two flags of the benchmark, both false when a runtime starts.
struct BenchmarkFlags {
  std::atomic<bool> running{false};
  std::atomic<bool> cancel{false};
};

class VoiceRuntime {
 public:
  struct Parts;
  explicit VoiceRuntime(std::unique_ptr<Parts> parts);
  ~VoiceRuntime();
  VoiceRuntime(const VoiceRuntime&) = delete;
  VoiceRuntime& operator=(const VoiceRuntime&) = delete;

  // The chat bridge's entry: never waits; false when the inbox is full or closed.
  bool push_reader_event(voice_chat::ChatItem item);
  // False when the reader's control queue no longer takes messages.
  bool say(std::string text, std::optional<voice_core::Lang> lang);
  // A live started: what is in flight is cancelled and the reader starts afresh.
  void reset_reader();

  void set_reader_volume(float volume);
  void apply_reader_preset();
  void apply_reader_settings(voice_chat::Wire settings);
  void set_reader_voice(ActiveVoices active);
  void set_reader_synth(VoiceSelection selection);
  void clear_reader_queue();
  void pause_reader();
  void resume_reader();
  void cancel_in_flight();
  // Cancels the oldest utterance in flight (the one being spoken), if any; posts nothing.
  void skip_current();
  void make_preset_current(std::optional<VoicePreset> preset);

  [[nodiscard]] ActionsHandle actions() const;
  [[nodiscard]] bool reader_enabled() const;
  [[nodiscard]] const std::shared_ptr<ReaderShared>& reader_shared() const;
  [[nodiscard]] const std::shared_ptr<EnginePool>& engine_pool() const;
  [[nodiscard]] const std::shared_ptr<CatalogStore>& catalog() const;
  [[nodiscard]] const std::shared_ptr<ReaderSlots>& slots() const;
  [[nodiscard]] const RuntimeConfig& config() const;
  [[nodiscard]] const ModelManager& models() const;
  [[nodiscard]] const PresetStore& presets() const;
  [[nodiscard]] const VoiceStore& voices() const;
  [[nodiscard]] const std::shared_ptr<Guarded<VoiceSelection>>& selection() const;
  [[nodiscard]] const std::shared_ptr<EventSink>& sink() const;
  [[nodiscard]] const std::shared_ptr<ActionsShared>& actions_shared() const;
  [[nodiscard]] async::Clock& clock() const;
  [[nodiscard]] const CloningContext& cloning() const;
  // Probed on the first call, then kept for the runtime's life.
  [[nodiscard]] const voice_core::HardwareInfo& hardware() const;
  void set_catalog_source(std::shared_ptr<CatalogSource> source);
  // A clone of the reader inbox's sender (none once the reader stopped) with the reader's counters.
  [[nodiscard]] ReaderFeed reader_feed() const;
  [[nodiscard]] Guarded<SimulationHandle>& simulation() const;
  [[nodiscard]] BenchmarkFlags& benchmark_flags() const;
  // Starts a named thread through the runtime's spawner, or says why it could not.
  [[nodiscard]] std::expected<std::jthread, std::string> spawn_thread(const std::string& name,
                                                                     std::function<void()> body) const;

  void shutdown_actions();
  void stop_reader();

 private:
  std::unique_ptr<Parts> parts_;
};

[[nodiscard]] std::expected<std::shared_ptr<VoiceRuntime>, voice_core::VoiceError> start_runtime(
    RuntimeConfig config, std::shared_ptr<EventSink> sink, RuntimeServices services = {});

}  // namespace qv::voice_runtime
