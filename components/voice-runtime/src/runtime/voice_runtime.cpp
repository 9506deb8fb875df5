// qv/voice_runtime/runtime/voice_runtime.cpp - the start sequence, the seven threads and the stop.
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <pthread.h>
#include <system_error>

#include "qv/async/thread.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_audio/pulse_host.hpp"
#include "qv/voice_engine/hardware_info_cell.hpp"
#include "qv/voice_engine/hardware_probe.hpp"
#include "qv/voice_runtime/actions/lanes.hpp"
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"
#include "qv/voice_runtime/engines/engine_loading.hpp"
#include "qv/voice_runtime/reader/playback.hpp"

namespace qv::voice_runtime {
namespace {

// Starts, drives and stops the voice runtime, which runs two pipelines of threads over shared
// state held in `Parts`. In the reader, messages go through the inbox to the planner, then as jobs
// to the synthesizer and as play requests to the output. In the actions pipeline, the fast,
// synthesis and output workers run beside an event thread that dispatches answers. Public calls
// mostly set an atomic flag or shared slot for immediate effect and then send the planner a
// message. Shutdown relies on queues ending in order, so each queue end must be dropped by whoever
// no longer needs it.
constexpr log::Target kLog{"voice"};
// Stands in when the configuration gives no version; the catalogue cache and store are both given
// the result.
constexpr std::string_view kDefaultAppVersion = "0.1.0";
constexpr std::int64_t kCatalogTimeoutMs = 20000;

// Runs a thread body; a failure is logged with the thread's name and `on_failure` closes what the
// thread fed, so that its neighbours end instead of waiting for ever.
void run_thread_body(std::string_view name, const std::function<void()>& body, const std::function<void()>& on_failure) {
  // An exception leaving a thread's function would end the whole process, so both kinds are caught
  // here. A normal return skips `on_failure`, because a body that ends by itself lets go of its
  // queues as its captures are destroyed.
  try {
    body();
    return;
  } catch (const std::exception& error) {
    kLog.error("voice.runtime.thread_failed", {{"thread", name}, {"error", error.what()}});
  } catch (...) {
    kLog.error("voice.runtime.thread_failed", {{"thread", name}, {"error", "excepción desconocida"}});
  }
  on_failure();
}

float unit_volume(float volume) { return std::isnan(volume) ? 0.0F : std::clamp(volume, 0.0F, 1.0F); }

ReaderPresetOptions preset_options(const VoicePreset& preset) {
  ReaderPresetOptions options;
  options.preset_id = preset.id;
  options.preset_name = preset.name;
  options.voice_id = preset.voice;
  options.speed = clamp_speech_speed(preset.speed);
  // Without enhancement `master` keeps its default, whatever the preset has stored there.
  if (preset.enhance) {
    options.master = preset.master;
  }
  options.quality = preset.quality;
  options.lang = preset.lang;
  return options;
}

// The name lets shutdown join threads stage by stage instead of in the order they were started.
struct NamedThread {
  std::string name;
  std::jthread thread;
};

// A name that isn't in the list is simply passed over, which is what lets a half-finished start
// use the same shutdown path.
void join_named(std::vector<NamedThread>& threads, std::string_view name) {
  for (NamedThread& named : threads) {
    if (named.name == name && named.thread.joinable()) {
      named.thread.join();
    }
  }
}

}  // namespace

// Turns a failed thread start into an error text, so that callers handle it as a value and no
// exception crosses the start sequence.
ThreadSpawner system_thread_spawner() {
  return [](const std::string& name, std::function<void()> body) -> std::expected<std::jthread, std::string> {
    try {
      std::jthread thread = async::start_thread(name, std::move(body));
      // Named from here too, so the name is in place when the start returns.
      (void)pthread_setname_np(thread.native_handle(), async::thread_name_for(name).c_str());
      return thread;
    } catch (const std::system_error& error) {
      return std::unexpected(error.code().message());
    }
  };
}

// Everything the runtime owns. The runtime's destructor joins the threads before these members are
// destroyed, since thread bodies use several of them.
struct VoiceRuntime::Parts {
  RuntimeConfig config;
  std::shared_ptr<EventSink> sink;
  // Not owned: it points to the caller's clock or to the static one in `start_runtime`, and must
  // outlive every thread.
  async::Clock* clock = nullptr;
  ThreadSpawner spawner;
  std::shared_ptr<CatalogStore> catalog;
  ModelManager models;
  std::shared_ptr<voice_engine::HardwareInfoCell> hardware;
  std::shared_ptr<EnginePool> pool;
  VoiceStore voices;
  std::shared_ptr<Guarded<VoiceSelection>> selection = std::make_shared<Guarded<VoiceSelection>>();
  std::shared_ptr<ReaderSlots> slots = std::make_shared<ReaderSlots>();
  PresetStore presets;
  std::shared_ptr<ReaderShared> reader = std::make_shared<ReaderShared>();
  std::mutex inbox_mutex;
  // Holds a sender only between the building of the pipeline and `stop_reader`; it is read and
  // reset under `inbox_mutex`.
  std::optional<async::QueueSender<ReaderMsg>> inbox;
  std::mutex reader_threads_mutex;
  std::vector<NamedThread> reader_threads;
  std::shared_ptr<ActionsShared> actions;
  std::mutex action_threads_mutex;
  std::vector<NamedThread> action_threads;
  CloningContext cloning;
  // Mutable because const access, such as reading the progress, goes through the same guard.
  mutable Guarded<SimulationHandle> simulation;
  mutable BenchmarkFlags benchmark;

  // A control message, sent with a waiting send; dropped (false) once the planner has ended.
  bool send(ReaderMsg msg) {
    // The lock is held during the send, so control messages enter one at a time, and none sent
    // this way can follow the shutdown message, which goes out under the same lock.
    std::lock_guard lock(inbox_mutex);
    return inbox && inbox->blocking_send(std::move(msg));
  }
};

VoiceRuntime::VoiceRuntime(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// Stops the producers before their consumers: the simulation feeds the reader, so its sender is
// joined first, and the reader goes last.
VoiceRuntime::~VoiceRuntime() {
  (void)stop_simulation(*this);
  // The thread is moved out of the handle so that the join happens outside the guard.
  std::jthread sender;
  (void)parts_->simulation.with([&](SimulationHandle& handle) { sender = std::move(handle.thread); });
  sender = {};  // joins
  shutdown_actions();
  stop_reader();
}

// The sender is copied under the lock and used after it, so a push doesn't hold up other callers
// of the inbox.
bool VoiceRuntime::push_reader_event(voice_chat::ChatItem item) {
  std::optional<async::QueueSender<ReaderMsg>> inbox;
  {
    std::lock_guard lock(parts_->inbox_mutex);
    inbox = parts_->inbox;
  }
  if (!inbox) {
    // With the reader stopped, the item counts as both pushed and dropped, so the two totals still
    // account for it.
    parts_->reader->pushed.fetch_add(1);
    parts_->reader->inbox_dropped.fetch_add(1);
    return false;
  }
  return voice_runtime::push_reader_event(*inbox, *parts_->reader, std::move(item));
}

// False means that the text didn't reach the planner's inbox; true says only that it was queued,
// not that it was spoken.
bool VoiceRuntime::say(std::string text, std::optional<voice_core::Lang> lang) {
  return parts_->send(reader_msg::Say{std::move(text), lang});
}

void VoiceRuntime::reset_reader() {
  // Cancelling comes first so that current speech is cut without waiting for the planner to reach
  // the message.
  cancel_in_flight();
  (void)parts_->send(reader_msg::Reset{});
}

void VoiceRuntime::set_reader_volume(float volume) {
  const float value = unit_volume(volume);
  bool keep_preset_volume = false;
  // While a live override with its own preset is in force, the new volume is only remembered. If
  // the override plays at 0.3 and the user sets 0.8, `saved_volume` becomes 0.8 and the reader
  // stays at 0.3. With no override, or one without a preset, the 0.8 applies at once.
  const auto remembered = parts_->slots->live_override.with([&](std::optional<LiveOverrideSlot>& slot) {
    if (slot) {
      slot->saved_volume = value;
      keep_preset_volume = slot->override_.preset.has_value();
    }
  });
  if (!remembered || !keep_preset_volume) {
    parts_->reader->volume.store(value);
  }
}

// Sends the preset before the settings, and the inbox keeps that order. An empty preset is sent
// too, so that the planner drops the former one.
void VoiceRuntime::apply_reader_preset() {
  const std::optional<VoicePreset> preset = active_preset(*parts_->slots);
  (void)parts_->send(reader_msg::Preset{preset ? std::optional(preset_options(*preset)) : std::nullopt});
  apply_reader_settings(effective_reader_settings(*parts_->slots));
}

void VoiceRuntime::apply_reader_settings(voice_chat::Wire settings) {
  // The exchange finds the change from on to off, and only that change cancels speech; repeating a
  // disabled state cancels nothing. The flag takes effect here, ahead of the queued settings.
  const bool was_enabled = parts_->reader->enabled.exchange(settings.enabled);
  if (was_enabled && !settings.enabled) {
    cancel_in_flight();
  }
  (void)parts_->send(reader_msg::Settings{std::move(settings)});
}

// Replaces only the active voices and keeps the rest of the selection. The full result is copied
// out under the guard and sent as a read-only snapshot, so later changes can't alter what the
// planner received.
void VoiceRuntime::set_reader_voice(ActiveVoices active) {
  auto changed = parts_->selection->with([&](VoiceSelection& selection) {
    selection.active = std::move(active);
    return selection;
  });
  if (changed) {
    (void)parts_->send(reader_msg::Voice{std::make_shared<const VoiceSelection>(std::move(*changed))});
  }
}

// Replaces the whole selection, active voices included, unlike `set_reader_voice`.
void VoiceRuntime::set_reader_synth(VoiceSelection selection) {
  (void)parts_->selection->replace(selection);
  (void)parts_->send(reader_msg::Voice{std::make_shared<const VoiceSelection>(std::move(selection))});
}

void VoiceRuntime::clear_reader_queue() {
  cancel_in_flight();
  (void)parts_->send(reader_msg::Clear{});
}

void VoiceRuntime::pause_reader() {
  // The flag is set before the message, so whoever reads the flag, such as the status snapshot,
  // sees the pause without waiting for the planner.
  parts_->reader->paused.store(true, std::memory_order_release);
  (void)parts_->send(reader_msg::Pause{true});
}

void VoiceRuntime::resume_reader() {
  parts_->reader->paused.store(false, std::memory_order_release);
  (void)parts_->send(reader_msg::Pause{false});
}

void VoiceRuntime::cancel_in_flight() { parts_->reader->cancel_in_flight(); }

void VoiceRuntime::skip_current() {
  ReaderShared& reader = *parts_->reader;
  std::lock_guard lock(reader.in_flight_mutex);
  // Cancels only the front entry; those behind it stay in flight, and an empty list makes this do
  // nothing.
  if (!reader.in_flight.empty()) reader.in_flight.front().first.cancel();
}

void VoiceRuntime::make_preset_current(std::optional<VoicePreset> preset) {
  // The volume must be read before the preset is moved into its slot below. Clearing the preset
  // leaves the volume as it was.
  if (preset) {
    set_reader_volume(preset->volume);
  }
  (void)parts_->slots->current_preset.replace(std::move(preset));
  apply_reader_preset();
}

ActionsHandle VoiceRuntime::actions() const { return ActionsHandle(parts_->actions); }

// The flag alone isn't enough: settings may enable a reader whose planner has ended, and then
// nothing would read the events.
bool VoiceRuntime::reader_enabled() const {
  return parts_->reader->enabled.load() && parts_->reader->planner_running.load();
}

const std::shared_ptr<ReaderShared>& VoiceRuntime::reader_shared() const { return parts_->reader; }

const std::shared_ptr<EnginePool>& VoiceRuntime::engine_pool() const { return parts_->pool; }

const std::shared_ptr<CatalogStore>& VoiceRuntime::catalog() const { return parts_->catalog; }

const std::shared_ptr<ReaderSlots>& VoiceRuntime::slots() const { return parts_->slots; }

const RuntimeConfig& VoiceRuntime::config() const { return parts_->config; }

const ModelManager& VoiceRuntime::models() const { return parts_->models; }

const PresetStore& VoiceRuntime::presets() const { return parts_->presets; }

const CloningContext& VoiceRuntime::cloning() const { return parts_->cloning; }

const VoiceStore& VoiceRuntime::voices() const { return parts_->voices; }

const std::shared_ptr<Guarded<VoiceSelection>>& VoiceRuntime::selection() const { return parts_->selection; }

const std::shared_ptr<EventSink>& VoiceRuntime::sink() const { return parts_->sink; }

const std::shared_ptr<ActionsShared>& VoiceRuntime::actions_shared() const { return parts_->actions; }

async::Clock& VoiceRuntime::clock() const { return *parts_->clock; }

// The first call may run the hardware probe and so take longer than later ones.
const voice_core::HardwareInfo& VoiceRuntime::hardware() const { return parts_->hardware->get(); }

void VoiceRuntime::set_catalog_source(std::shared_ptr<CatalogSource> source) { parts_->catalog->set_source(std::move(source)); }

// Ends the actions pipeline and answers each open ticket with a cancelled failure. It may run
// twice, from a failed start and again from the destructor: the second time finds no tickets and
// no threads. If the start failed before the actions were built, it returns at once.
void VoiceRuntime::shutdown_actions() {
  const std::shared_ptr<ActionsShared> actions = parts_->actions;
  if (!actions) {
    return;
  }
  actions->stopping.store(true);
  actions->stop_flag.cancel();
  std::vector<std::uint64_t> tickets;
  std::vector<ActionSlot> slots;
  {
    // Under the lock the tickets are only flagged and collected; releasing slots and posting
    // failures wait until it is dropped.
    std::lock_guard lock(actions->tickets_mutex);
    for (auto& [number, entry] : actions->tickets) {
      if (auto* pending = std::get_if<ticket::Pending>(&entry)) {
        pending->flag.cancel();
        if (pending->policy) {
          slots.push_back(pending->slot);
        }
      } else if (auto* playing = std::get_if<ticket::Playing>(&entry)) {
        playing->flag.cancel();
        slots.push_back(playing->slot);  // nothing when the output lane already has the output
      }
      tickets.push_back(number);
    }
    actions->tickets.clear();
  }
  // Failures go out in ascending ticket number, whatever order the container yields.
  std::sort(tickets.begin(), tickets.end());
  for (const ActionSlot& slot : slots) {
    slot.release();
  }
  // Posted while the event thread still runs and its lane is open, so that these answers can still
  // be dispatched.
  for (std::uint64_t number : tickets) {
    actions->post_failure(number, {voice_core::VoiceError(voice_core::Code::Cancelled), "runtime_restarted"});
  }
  std::vector<NamedThread> threads;
  {
    std::lock_guard lock(parts_->action_threads_mutex);
    // The threads are moved out under the lock and joined without it.
    threads = std::move(parts_->action_threads);
    parts_->action_threads.clear();
  }
  {
    std::lock_guard lock(actions->fast_mutex);
    // Dropping the sender ends the fast worker's receive; it is joined while the later lanes are
    // still open.
    actions->fast_lane.reset();
  }
  join_named(threads, "voice-act-fast");
  {
    std::lock_guard lock(actions->synth_mutex);
    // This worker waits on a condition instead of a queue, so it is closed by a flag. Setting it
    // under the mutex keeps a loop that is about to wait from missing the notice.
    actions->synth_closed = true;
    actions->synth_changed.notify_all();
  }
  {
    std::lock_guard lock(actions->output_mutex);
    actions->output_lane.reset();
  }
  join_named(threads, "voice-act-synth");
  join_named(threads, "voice-act-out");
  {
    std::lock_guard lock(actions->event_mutex);
    // The event lane closes last because the other workers may post answers until they have been
    // joined.
    actions->event_lane.reset();
  }
  join_named(threads, "voice-act-ev");
}

// The feed carries its own copy of the sender, so its user doesn't need the runtime's lock. After
// `stop_reader` the copy is empty.
ReaderFeed VoiceRuntime::reader_feed() const {
  std::lock_guard lock(parts_->inbox_mutex);
  return ReaderFeed{parts_->inbox, parts_->reader};
}

Guarded<SimulationHandle>& VoiceRuntime::simulation() const { return parts_->simulation; }

BenchmarkFlags& VoiceRuntime::benchmark_flags() const { return parts_->benchmark; }

std::expected<std::jthread, std::string> VoiceRuntime::spawn_thread(const std::string& name,
                                                                   std::function<void()> body) const {
  return parts_->spawner(name, std::move(body));
}

// Cancelling first lets busy threads finish soon, which the joins below depend on. A second call
// finds neither inbox nor threads and does nothing.
void VoiceRuntime::stop_reader() {
  cancel_in_flight();
  {
    std::lock_guard lock(parts_->inbox_mutex);
    // An explicit shutdown message is needed because dropping this sender doesn't close the inbox:
    // the output stage and any feed hold copies of it.
    if (parts_->inbox) {
      (void)parts_->inbox->blocking_send(reader_msg::Shutdown{});
      parts_->inbox.reset();
    }
  }
  std::vector<NamedThread> threads;
  {
    std::lock_guard lock(parts_->reader_threads_mutex);
    threads = std::move(parts_->reader_threads);
    parts_->reader_threads.clear();
  }
  // Joined in the direction of the data: the planner's end drops the job sender, which ends the
  // synthesizer, whose end drops the play sender and so ends the output.
  for (std::string_view name : {"voice-plan", "voice-synth", "voice-out"}) {
    join_named(threads, name);
  }
}

// Builds the runtime step by step and returns either a working one or an error. Until the first
// thread starts a plain return is enough; after that a failure must go through `fail_start`.
std::expected<std::shared_ptr<VoiceRuntime>, voice_core::VoiceError> start_runtime(RuntimeConfig config,
                                                                                  std::shared_ptr<EventSink> sink,
                                                                                  RuntimeServices services) {
  // Static because the runtime keeps a raw pointer to it.
  static async::SystemClock system_clock;
  auto parts = std::make_unique<VoiceRuntime::Parts>();
  // This reference stays good after `parts` is moved into the runtime below, since moving a
  // unique_ptr doesn't move the object it owns.
  VoiceRuntime::Parts& p = *parts;
  p.clock = services.clock != nullptr ? services.clock : &system_clock;
  p.spawner = services.spawner ? std::move(services.spawner) : system_thread_spawner();
  p.sink = std::move(sink);

  // 1. The two output factories, each with its own copy of the device and the volume.
  std::shared_ptr<voice_audio::AudioHost> host = services.audio_host;
  // The audio host is made only when at least one of the two factories has to be built here.
  if (!host && (!services.reader_output || !services.actions_output)) {
    host = voice_audio::make_pulse_host();
  }
  OutputFactory reader_output =
      services.reader_output ? std::move(services.reader_output) : make_output_factory(host, config.output_device, config.volume);
  OutputFactory actions_output = services.actions_output ? std::move(services.actions_output)
                                                         : make_output_factory(host, config.output_device, config.volume);

  // 2, 3. The folders.
  const std::filesystem::path voices_dir = config.root / "voices";
  const std::filesystem::path models_dir = config.root / "models";
  for (const auto& folder : {voices_dir, models_dir}) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists sets no error, so a second start in the same root passes.
    if (error) {
      return std::unexpected(voice_core::VoiceError(voice_core::Code::Io, fmt::format("{}: {}", folder.string(), error.message())));
    }
  }

  // 4, 5. The model manager's downloader (its client connects only when a download runs).
  auto downloader = make_model_downloader(models_dir, config.model_base_url);
  if (!downloader) {
    return std::unexpected(std::move(downloader.error()));
  }

  // 7, 8. The catalogue in force and its source.
  const std::string app_version = config.app_version.value_or(std::string(kDefaultAppVersion));
  const voice_core::CatalogPolicy rules = voice_core::default_catalog_policy();
  p.catalog = std::make_shared<CatalogStore>(config.root, rules, app_version, load_catalog_cache(config.root, rules, app_version),
                                             [clock = p.clock] { return clock->now_ms(); });
  // Without a URL the store starts with no source, and `set_catalog_source` can give it one later.
  // A URL that can't be used fails the start.
  if (config.catalog_url) {
    if (auto source = HttpCatalogSource::create(*config.catalog_url, std::nullopt, kCatalogTimeoutMs)) {
      p.catalog->set_source(std::shared_ptr<CatalogSource>(std::move(*source)));
    } else {
      return std::unexpected(voice_core::VoiceError(voice_core::Code::Download, source.error().display()));
    }
  }

  // 9. The model manager, complete.
  p.models = ModelManager{models_dir, std::move(*downloader), p.catalog, p.sink,
                          config.downloads ? config.downloads : std::make_shared<LanguageDownloads>()};

  // 10. Hardware (probed on first use), the engine factory and the pool.
  const ModelAccess models{models_dir, p.catalog};
  // One cell serves both the runtime and the engine factory, so the two see the same hardware.
  auto hardware = services.hardware ? services.hardware
                                    : std::make_shared<voice_engine::HardwareInfoCell>([] { return voice_engine::probe_hardware(); });
  p.hardware = hardware;
  std::shared_ptr<EngineFactory> factory =
      services.engine_factory ? services.engine_factory
                              : std::make_shared<QvttsEngineFactory>(models, config.quality, config.reader_device, hardware);
  p.pool = std::make_shared<EnginePool>(factory, config.engine_capacity);

  // 11, 12. Voice resolution and the active voices (a missing or bad file is no active voice).
  p.voices = VoiceStore::open(voices_dir);
  p.voices.catalog = p.catalog;
  if (config.active_voices_lock) p.voices.active_lock = config.active_voices_lock;
  VoiceSelection selection;
  if (auto active = load_active_voices(voices_dir)) {
    selection.active = std::move(*active);
  }
  (void)p.selection->replace(selection);

  p.config = config;
  p.presets.path = config.root / "presets.json";
  p.presets.now_ms = [clock = p.clock] { return static_cast<std::uint64_t>(std::max<std::int64_t>(clock->now_ms(), 0)); };
  if (config.presets_lock) p.presets.lock = config.presets_lock;
  // Made before the threads, so that every later failure can use the runtime's own stop methods.
  auto runtime = std::make_shared<VoiceRuntime>(std::move(parts));

  // 13. The reader pipeline.
  const auto pack_ready_at = [models](voice_core::Lang lang, voice_core::Quality quality) {
    return pack_ready(models, lang, quality);
  };
  const voice_core::Quality configured = config.quality;
  p.reader->volume.store(unit_volume(config.volume));
  // Only the inbox has a limit: chat can outrun speech, and a full inbox makes control messages
  // wait. The two inner queues are unbounded, so putting work into them never waits for room.
  auto [inbox_tx, inbox_rx] = async::bounded<ReaderMsg>(kReaderInboxCapacity);
  auto [jobs_tx, jobs_rx] = async::unbounded<SpeakJob>();
  auto [play_tx, play_rx] = async::unbounded<PlayRequest>();
  PlannerDeps planner_deps{p.reader,
                           p.sink,
                           [pack_ready_at, configured](voice_core::Lang lang) { return pack_ready_at(lang, configured); },
                           pack_ready_at,
                           configured,
                           p.voices,
                           p.clock};
  // Starts from default settings; the real ones arrive later as a message.
  auto planner = std::make_shared<ReaderPlanner>(std::move(planner_deps), voice_chat::Wire{},
                                                 std::make_shared<const VoiceSelection>(selection), jobs_tx);
  // Set without the mutex because no thread that could read it has been started yet.
  p.inbox = inbox_tx;
  auto synth = std::make_shared<ReaderSynth>(p.pool, p.voices, configured);
  auto output = std::make_shared<ReaderOutput>(ReaderOutputDeps{reader_output, p.sink, p.reader, inbox_tx, p.clock});

  const auto spawn = [&p](std::vector<NamedThread>& into, std::mutex& mutex, const std::string& name,
                          std::function<void()> body) -> std::optional<voice_core::VoiceError> {
    auto thread = p.spawner(name, std::move(body));
    if (!thread) {
      return voice_core::VoiceError(voice_core::Code::EngineInit, fmt::format("hilo {}: {}", name, thread.error()));
    }
    std::lock_guard lock(mutex);
    into.push_back({name, std::move(*thread)});
    return std::nullopt;
  };
  // Actions stop before the reader, as in the destructor. Stages that never started are passed
  // over.
  const auto fail_start = [&runtime](voice_core::VoiceError error) {
    runtime->shutdown_actions();
    runtime->stop_reader();
    return std::unexpected(std::move(error));
  };

  std::optional<voice_core::VoiceError> failure;
  {
    auto reader = p.reader;
    // Set before the spawn: if set afterwards, it could overwrite the false written by a planner
    // that had already ended.
    reader->planner_running.store(true);
    failure = spawn(p.reader_threads, p.reader_threads_mutex, "voice-plan",
                    [planner, inbox_rx, reader]() mutable {
                      run_thread_body(
                          "voice-plan", [&] { planner->run(inbox_rx); },
                          [&] {
                            // After a failure new speech is refused, current speech is cut and the
                            // inbox is closed, so that senders get an error instead of waiting for
                            // room.
                            reader->enabled.store(false);
                            reader->cancel_in_flight();
                            inbox_rx.close();
                          });
                      // Runs after a normal end and after a failure alike. Resetting the planner
                      // then releases the last job sender, which lets the synthesizer finish.
                      reader->planner_running.store(false);
                      planner.reset();
                    });
    if (failure) {
      reader->planner_running.store(false);
    }
  }
  {
    auto dropped = std::move(jobs_tx);  // from here only the planner holds a sender, inside its state
  }
  if (!failure) {
    failure = spawn(p.reader_threads, p.reader_threads_mutex, "voice-synth", [synth, jobs_rx, play_tx]() mutable {
      run_thread_body(
          "voice-synth", [&] { synth->run(jobs_rx, play_tx); },
          [&] {
            // A failed middle stage closes both sides: the planner can't queue jobs that nobody
            // would take, and the output stage runs out of input.
            jobs_rx.close();
            play_tx.close();
          });
    });
  }
  if (!failure) {
    failure = spawn(p.reader_threads, p.reader_threads_mutex, "voice-out", [output, play_rx]() mutable {
      run_thread_body("voice-out", [&] { output->run(play_rx); }, [&] { play_rx.close(); });
    });
  }
  // The threads hold what they need; the start keeps only the inbox sender.
  output.reset();
  synth.reset();
  planner.reset();
  {
    // A name from a structured binding can't leave scope early, so each queue end is moved into a
    // local that dies with this block. A play sender kept here would leave the output thread
    // waiting for ever, and the joins in `fail_start` with it, so this comes before the failure
    // check.
    auto dropped_play = std::move(play_tx);
    auto dropped_play_rx = std::move(play_rx);
    auto dropped_jobs = std::move(jobs_rx);
    auto dropped_inbox = std::move(inbox_rx);
  }
  if (failure) {
    return fail_start(std::move(*failure));
  }

  // 14. The presets and the preset in force.
  if (auto stored = stored_active_preset(p.presets); !stored) {
    kLog.warn("voice.runtime.presets_unreadable", {{"msg", "no se pudieron leer los perfiles de lectura"},
                                                   {"error", stored.error().display()}});
  } else if (*stored) {
    runtime->make_preset_current(std::move(*stored));
  }

  // 15, 16. The actions pipeline.
  fix_answer_base();
  ActionsContext context;
  context.slots = p.slots;
  context.presets = p.presets;
  context.selection = p.selection;
  context.voices = p.voices;
  context.pool = p.pool;
  context.pack_ready = pack_ready_at;
  context.pack_status = [models](voice_core::Lang lang, voice_core::Quality quality) {
    return pack_status_for_engine(models, lang, quality);
  };
  context.configured_quality = configured;
  // Reads the live value on each call, so actions follow later volume changes.
  context.reader_volume = [reader = p.reader] { return reader->volume.load(); };
  // Takes the reader's own arbiter, so both pipelines go through the same one.
  p.actions = std::make_shared<ActionsShared>(std::move(context), p.reader->arbiter, p.sink, *p.clock);
  auto [fast_tx, fast_rx] = async::unbounded<FastJob>();
  auto [out_tx, out_rx] = async::unbounded<OutputJob>();
  auto [ev_tx, ev_rx] = async::unbounded<ActionAnswer>();
  p.actions->fast_lane = std::move(fast_tx);
  p.actions->output_lane = std::move(out_tx);
  p.actions->event_lane = std::move(ev_tx);
  const std::shared_ptr<ActionsShared> actions = p.actions;
  failure = spawn(p.action_threads, p.action_threads_mutex, "voice-act-fast", [actions, fast_rx]() mutable {
    run_thread_body("voice-act-fast", [&] { act_fast_worker(*actions, fast_rx); }, [&] { fast_rx.close(); });
  });
  if (!failure) {
    failure = spawn(p.action_threads, p.action_threads_mutex, "voice-act-synth", [actions]() {
      // Has no queue end to close on failure, hence the empty handler.
      run_thread_body("voice-act-synth", [&] { action_synth_loop(*actions); }, [] {});
    });
  }
  if (!failure) {
    // The lane refers to the shared actions state, so the thread's closure also holds `actions` to
    // keep it alive.
    auto lane = std::make_shared<ActionOutputLane>(*actions, std::move(actions_output));
    failure = spawn(p.action_threads, p.action_threads_mutex, "voice-act-out", [actions, lane, out_rx]() mutable {
      run_thread_body("voice-act-out", [&] { lane->run(out_rx); }, [&] { out_rx.close(); });
    });
  }
  if (!failure) {
    failure = spawn(p.action_threads, p.action_threads_mutex, "voice-act-ev", [actions, ev_rx]() mutable {
      run_thread_body("voice-act-ev", [&] { action_event_dispatch(*actions, ev_rx); }, [&] { ev_rx.close(); });
    });
  }
  {
    // Drops this function's receivers, leaving each one only with its worker. This also comes
    // before the failure check, so a lane whose worker never started has no receiver left.
    auto dropped_fast = std::move(fast_rx);
    auto dropped_out = std::move(out_rx);
    auto dropped_ev = std::move(ev_rx);
  }
  if (failure) {
    return fail_start(std::move(*failure));
  }

  // 17. The voice-cloning context; the used-nonces file is not read here.
  p.cloning = make_cloning_context(p.models, config.clone_device, config.clone_lang, config.quality, voices_dir,
                                   std::thread::hardware_concurrency());
  return runtime;
}

}  // namespace qv::voice_runtime
