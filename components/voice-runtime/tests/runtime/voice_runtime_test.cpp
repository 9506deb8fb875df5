// tests/runtime/voice_runtime_test.cpp - start, the seven threads, failures of threads and the stop.
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <latch>
#include <set>
#include <thread>

#include "../fakes/runtime_fixture.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::voice_runtime {
namespace voice_runtime_test {
namespace {

// Linux keeps at most 15 characters of a thread name, and "voice-act-synth" uses all 15. A longer
// name could not be read back whole from /proc.
const std::vector<std::string> kThreads = {"voice-plan",     "voice-synth",   "voice-out",   "voice-act-fast",
                                           "voice-act-synth", "voice-act-out", "voice-act-ev"};

// The names of this process's threads that begin with "voice-".
std::multiset<std::string> voice_threads() {
  // A multiset, so that a thread started twice or left over from an earlier runtime shows up as a
  // duplicate.
  std::multiset<std::string> names;
  // Linux lists each thread of the process here, with its name in `comm`. A thread may end between
  // the listing and the open; its name then reads as empty and is skipped.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("voice-")) {
      names.insert(name);
    }
  }
  return names;
}

// The voice threads once `settled` holds for them (or the last seen after 2 s): a joined thread can
// stay listed in /proc for a moment while the kernel finishes its exit.
template <class Settled>
std::multiset<std::string> voice_threads_once(Settled settled) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::multiset<std::string> names = voice_threads();
  while (!settled(names) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    names = voice_threads();
  }
  // Returns the last names seen even when they never settled, so the caller's comparison prints
  // the threads that remained.
  return names;
}

std::multiset<std::string> settled_voice_threads(const std::multiset<std::string>& expected) {
  return voice_threads_once([&](const std::multiset<std::string>& names) { return names == expected; });
}

TEST(VoiceRuntime, StartsSevenNamedThreadsAndTouchesNoEngineDeviceOrNetwork) {
  // The names are read for the whole process, so threads from an earlier test would spoil the
  // exact comparison below.
  ASSERT_TRUE(settled_voice_threads({}).empty());
  fakes::RuntimeFixture f;
  RuntimeConfig config = f.config();
  // Both settings are out of range on purpose: the volume is cut to 1.0 and the pool capacity
  // raised to 1, and neither fails the start.
  config.volume = 1.7F;
  config.engine_capacity = 0;
  auto runtime = f.start(config).value();
  EXPECT_TRUE(std::filesystem::is_directory(f.root / "voices"));
  EXPECT_TRUE(std::filesystem::is_directory(f.root / "models"));
  // Read once, without waiting: the threads must already exist under their names when the start
  // returns.
  EXPECT_EQ(voice_threads(), std::multiset<std::string>(kThreads.begin(), kThreads.end()));
  EXPECT_EQ(f.engines->loads, 0);
  EXPECT_EQ(f.reader_log->opens, 0);
  EXPECT_EQ(f.actions_log->opens, 0);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 1.0F);
  EXPECT_EQ(runtime->engine_pool()->capacity(), 1U);
  // No catalogue address is configured here, so there is no source to refresh from.
  EXPECT_EQ(runtime->catalog()->source(), nullptr);
  runtime.reset();
  EXPECT_TRUE(settled_voice_threads({}).empty());
}

TEST(VoiceRuntime, TheCloningContextTakesItsSettingsAndOnlyNamesTheUsedNoncesFile) {
  fakes::RuntimeFixture f;
  RuntimeConfig config = f.config();
  config.clone_device = voice_core::DeviceSpec::cuda(1);
  config.clone_lang = voice_core::Lang::Fr;
  config.quality = voice_core::Quality::High;
  auto runtime = f.start(config).value();
  const CloningContext& cloning = runtime->cloning();
  EXPECT_EQ(cloning.device, voice_core::DeviceSpec::cuda(1));
  EXPECT_EQ(cloning.lang, voice_core::Lang::Fr);
  EXPECT_EQ(cloning.quality, voice_core::Quality::High);
  // Worked out from this machine's core count, so the test computes the same value instead of
  // fixing a number.
  EXPECT_EQ(cloning.cpu_threads, clone_cpu_threads(std::thread::hardware_concurrency()));
  EXPECT_EQ(cloning.models.models_dir, runtime->models().models_dir);
  EXPECT_EQ(cloning.models.downloads, runtime->models().downloads) << "a copy shares the downloads registry";
  EXPECT_EQ(cloning.used_nonces.path, f.root / "voices" / "used-nonces.json");
  // The lock exists from the start, although the file it goes with does not exist yet.
  ASSERT_NE(cloning.used_nonces.lock, nullptr);
  EXPECT_FALSE(std::filesystem::exists(cloning.used_nonces.path)) << "the start neither reads nor creates it";
}

TEST(VoiceRuntime, CloningUsesHalfTheCoresBetweenTwoAndEight) {
  // Half the cores, rounded down and held between 2 and 8: 3 gives 1 and is raised to 2, 6 gives
  // 3, and 64 gives 32 and is cut to 8. The standard library reports 0 when it cannot tell the
  // number of cores, and that case gets 4.
  const std::pair<unsigned, unsigned> cases[] = {{0, 4}, {1, 2}, {3, 2}, {4, 2}, {6, 3}, {8, 4}, {16, 8}, {64, 8}};
  for (const auto& [cores, threads] : cases) EXPECT_EQ(clone_cpu_threads(cores), threads) << cores << " cores";
}

TEST(VoiceRuntime, ABadPresetsFileOrActiveFileDoesNotStopTheStart) {
  log::ScopedCapture logs;
  fakes::RuntimeFixture f;
  test::put_file(f.root / "presets.json", "{ not json");
  // The start makes this directory itself, but the broken file has to be in it before that.
  std::filesystem::create_directories(f.root / "voices");
  // Valid JSON of the wrong shape, unlike the presets file above, which does not parse at all.
  test::put_file(f.root / "voices" / "active.json", "[1, 2]");
  RuntimeConfig config = f.config();
  // The lower end of the volume range: a negative value becomes 0.
  config.volume = -0.2F;
  config.catalog_url = "http://127.0.0.1:9/catalog";
  auto runtime = f.start(config).value();
  EXPECT_EQ(logs.count("voice.runtime.presets_unreadable"), 1U);
  EXPECT_FLOAT_EQ(runtime->reader_shared()->volume.load(), 0.0F);
  EXPECT_NE(runtime->catalog()->source(), nullptr);  // the runtime's own source, not yet asked
  EXPECT_FALSE(runtime->reader_enabled());
}

TEST(VoiceRuntime, AThreadThatCannotStartFailsTheStartAndLeavesNoThread) {
  fakes::RuntimeFixture f;
  const ThreadSpawner system = system_thread_spawner();
  // Refuses one of the action threads and starts the others for real, so the failed start has
  // running threads to end before the check below.
  f.spawner = [system](const std::string& name, std::function<void()> body) -> std::expected<std::jthread, std::string> {
    if (name == "voice-act-out") {
      return std::unexpected("Resource temporarily unavailable");
    }
    return system(name, std::move(body));
  };
  auto started = f.start(f.config());
  ASSERT_FALSE(started.has_value());
  // Unlike the simulation's sender, which gives Io, a failure of one of the runtime's own threads
  // is an EngineInit error.
  EXPECT_EQ(started.error().code(), voice_core::Code::EngineInit);
  EXPECT_EQ(started.error().detail(), "hilo voice-act-out: Resource temporarily unavailable");
  EXPECT_TRUE(settled_voice_threads({}).empty());

  // The same again with a reader thread, so that the cleanup is tried from both groups.
  f.spawner = [system](const std::string& name, std::function<void()> body) -> std::expected<std::jthread, std::string> {
    if (name == "voice-synth") {
      return std::unexpected("no threads");
    }
    return system(name, std::move(body));
  };
  started = f.start(f.config());
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().detail().starts_with("hilo voice-synth: "));
  EXPECT_TRUE(settled_voice_threads({}).empty());
}

TEST(VoiceRuntime, ShutdownAnswersOpenTicketsInOrderBeforeTheEventLaneEndsAndRunsOnce) {
  fakes::RuntimeFixture f;
  auto runtime = f.start();
  ActionsHandle actions = runtime->actions();
  std::vector<std::uint64_t> heard;
  std::mutex heard_mutex;
  actions.add_listener("test", [&](const ActionAnswer& answer) {
    // The listener may be called from another thread than the test's, hence the mutex.
    std::lock_guard lock(heard_mutex);
    heard.push_back(answer.ticket);
    // `std::get` throws for any other kind of answer, so an open ticket can only end as Failed
    // here.
    const auto& failed = std::get<answer::Failed>(answer.kind);
    EXPECT_EQ(failed.code, "VOICE_CANCELLED");
    EXPECT_EQ(failed.reason, "runtime_restarted");
  });
  const auto shared = actions.shared();
  {
    // Three open requests as the lanes would leave them: waiting with a play requested, ready, playing.
    std::lock_guard lock(shared->tickets_mutex);
    // Tickets are added as 7, 3, 12 but must be answered as 3, 7, 12, by number and not by
    // insertion. This one also holds a slot of the arbiter.
    shared->tickets[7] = ticket::Pending{QueuePolicy::Wait, CancelFlag{}, ActionSlot::acquire(shared->arbiter)};
    shared->tickets[3] = ticket::Ready{PreparedAudio{std::make_shared<const std::vector<float>>(10, 0.1F), 24000}, 1};
    shared->tickets[12] = ticket::Playing{CancelFlag{}, {}};
  }
  // Three tickets are open but only one counts, the pending one that holds the slot; the shutdown
  // must bring this to 0.
  EXPECT_EQ(shared->pending_actions(), 1U);
  runtime->shutdown_actions();
  EXPECT_EQ(heard, (std::vector<std::uint64_t>{3, 7, 12}));
  std::vector<std::uint64_t> sunk;
  // Each answer goes to the sink as well as to the listeners, in the same order.
  for (const auto& event : f.sink->events()) {
    if (const auto* answer = std::get_if<ActionAnswer>(&event.payload)) sunk.push_back(answer->ticket);
  }
  EXPECT_EQ(sunk, (std::vector<std::uint64_t>{3, 7, 12}));
  EXPECT_EQ(shared->pending_actions(), 0U);
  // Only the four action threads end. The reader keeps its three until the runtime is destroyed.
  const std::multiset<std::string> reader_threads{"voice-out", "voice-plan", "voice-synth"};
  EXPECT_EQ(settled_voice_threads(reader_threads), reader_threads);

  runtime->shutdown_actions();  // a second run finds nothing to do
  EXPECT_EQ(heard.size(), 3U);
  actions.prepare(1, ActionText::of("hola"));  // a stopped pipeline answers nobody
  actions.warm(std::nullopt);
  // `sunk` was filled before the calls above, so an answer to ticket 1 would make the total larger
  // than this sum. Queue and speaking events are counted apart because they may be there
  // legitimately.
  EXPECT_EQ(f.sink->events().size(), sunk.size() + f.sink->queue_events().size() + f.sink->speaking_events().size());
  runtime.reset();
  EXPECT_TRUE(settled_voice_threads({}).empty());
}

TEST(VoiceRuntime, AFailingThreadIsLoggedAndItsNeighboursEnd) {
  log::ScopedCapture logs;
  fakes::RuntimeFixture f;
  fakes::install_spanish_pack(f.root.path());
  // A latch must not be counted down below zero, so the load hook may run only once. That holds
  // because the synthesis thread ends with the exception of its first load.
  std::latch failing(1);
  f.engines->during_load = [&failing] {
    failing.count_down();
    throw std::runtime_error("el motor explotó");
  };
  auto runtime = f.start();
  voice_chat::Wire on;
  on.enabled = true;
  on.detect_lang = false;
  // A fresh runtime has its reader off, so it is switched on before the push, which must be
  // accepted.
  runtime->apply_reader_settings(on);
  ASSERT_TRUE(runtime->push_reader_event(voice_chat::ChatItem::build("c1", "ana", "hola", 0)));
  // The synthesis thread fails on its first job; the stop still ends all three reader threads.
  failing.wait();
  runtime->stop_reader();
  // Read without waiting: the failure must be in the log by the time `stop_reader` returns.
  const auto failed = logs.sink().events_with_key("voice.runtime.thread_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("thread"), "voice-synth");
  EXPECT_EQ(failed[0].text("error"), "el motor explotó");
  // The action threads are still running, so the list cannot be compared with an empty one. The
  // planner is the neighbour to watch: it must end although the thread it works with has already
  // died.
  const auto left =
      voice_threads_once([](const std::multiset<std::string>& names) { return names.count("voice-plan") == 0; });
  EXPECT_EQ(left.count("voice-plan"), 0U);
}

}  // namespace
}  // namespace voice_runtime_test
}  // namespace qv::voice_runtime
