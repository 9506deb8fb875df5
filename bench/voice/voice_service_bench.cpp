// voice_service_bench.cpp - the voice service's hot paths, printed as figures.
//
// 1. 20,000 comments in one second published on a real capture bus, read by the live chat bridge
//    into a running runtime's reader inbox (fake engines and outputs): the time of each publish
//    (p50, p99, max; the bus waits only when the bridge's queue is full), the bridge's own time per
//    event (conversion and push), and what the inbox took and dropped.
// 2. `UiEventSink::emit` of 100,000 action events with three listeners into an emitter that writes
//    each payload's text, as the shell does: events per second.
// 3. Ten restarts (a quality change each) through `apply_settings` with the fake engines: latency
//    per restart and the process's peak resident memory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>


#include <fmt/format.h>

#include "qv/bench/agent_log.hpp"
#include "fakes/runtime_fixture.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "voice/bridge.hpp"
#include "voice/events.hpp"
#include "voice/service.hpp"
#include "qv/bench/percentile.hpp"

using namespace std::chrono;
using namespace qv;
using namespace qv::app::voice;

namespace {

using qv::bench::percentile;

// Measures three paths of the voice service one after another and prints a line or two for each:
// comments going through the capture bus and the bridge, action events going through the UI sink,
// and restarts caused by changed settings. The first and last build their service with
// make_service on a fixture of their own, while the middle one needs only a sink, an emitter and
// listeners. What they do share is the process, and its peak memory does not fall when a part
// ends, so the figures of restart_bench include whatever the earlier parts reached.
std::int64_t peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is 6 characters long. stoll skips the blanks after it and stops at the unit, so
    // "VmHWM:   52340 kB" gives 52340.
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
  }
  return 0;
}

// Ids are unique, but the users repeat every 500 comments: 234 and 734 both come from user id
// 1234, named user234. Over 20,000 comments each user writes 40.
tiktok_decoder::LiveEvent comment(int n) {
  tiktok_decoder::LiveEvent event;
  event.id = "tt:" + std::to_string(n);
  event.type = tiktok_decoder::EventKind::Comment;
  event.ts = "2024-01-01T00:00:00.500Z";
  event.user = tiktok_decoder::LiveUser{std::to_string(1000 + n % 500), "user" + std::to_string(n % 500),
                                        "Nick " + std::to_string(n % 500), "https://x/a.png", {}};
  event.comment = "  hola a todos, comentario número " + std::to_string(n) + "  ";
  return event;
}

// Renders each payload and keeps only its length, so the cost of making the text stays in the
// measured time. The counter is atomic, so emit may add to it from several threads.
struct NullEmitter final : app::platform::UiEventSink {
  std::atomic<std::size_t> bytes{0};
  void emit(std::string_view, const json::Value& payload) override { bytes += json::to_text(payload).size(); }
};

std::shared_ptr<VoiceService> make_service(voice_runtime::fakes::RuntimeFixture& fixture,
                                           std::shared_ptr<voice_runtime::EventSink> sink) {
  VoiceServiceOptions options;
  options.data_dir = fixture.root.path();
  options.listeners = std::make_shared<ActionListeners>();
  options.sink = std::move(sink);
  // The starter keeps a reference to the fixture, which must therefore outlive the service;
  // callers declare the fixture first. Each call builds new RuntimeServices, while the engines and
  // the logs stay those of the fixture.
  options.runtime_starter = [&fixture](voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> s) {
    voice_runtime::RuntimeServices services;
    services.reader_output = voice_runtime::fakes::fake_output_factory(fixture.reader_log);
    services.actions_output = voice_runtime::fakes::fake_output_factory(fixture.actions_log);
    services.engine_factory = fixture.engines;
    return voice_runtime::start_runtime(std::move(config), std::move(s), std::move(services));
  };
  return std::make_shared<VoiceService>(std::move(options));
}

// Sends the same events twice: first through the bus at a steady pace, then straight into a second
// VoiceBridge on this thread. Both passes feed the inbox of one service, so the pushed and dropped
// counts printed at the end cover the two together.
void bridge_bench() {
  constexpr int kEvents = 20'000;
  voice_runtime::fakes::RuntimeFixture fixture;
  auto service = make_service(fixture, std::make_shared<voice_runtime::fakes::RecordingSink>());
  VoicePrefs prefs = VoicePrefs::defaults();
  prefs.reader.enabled = true;
  prefs.reader.max_pending = 1000;
  service->replace_settings(prefs);
  (void)service->install(service->start(prefs));

  async::Runtime runtime;
  tiktok_capture::CaptureBus bus;
  // spawn does not wait for the task to subscribe, so the loop below holds back until the bus
  // counts a subscriber. Comments published before that would have no reader.
  auto bridge = runtime.spawn(voice_bridge_task(bus, VoiceBridge(service, {}), [] { return std::int64_t{0}; }), "bridge");
  while (async::block_on(runtime, bus.subscriber_count()) == 0) std::this_thread::yield();

  std::vector<tiktok_decoder::LiveEvent> events;
  for (int n = 0; n < kEvents; ++n) events.push_back(comment(n));

  std::vector<double> publish_us;
  publish_us.reserve(kEvents);
  // The coroutine uses the captures of a temporary closure. That is sound because the closure
  // lives until the end of this statement, and block_on returns only once the coroutine is over;
  // spawning it without waiting would leave the references dangling.
  async::block_on(runtime, [&]() -> boost::asio::awaitable<void> {
    const auto start = steady_clock::now();
    for (int n = 0; n < kEvents; ++n) {
      // Comments fall due 50 us apart, so number 300 is due at 15,000 us. Due times count from the
      // start and not from the previous publish, so a slow one is caught up afterwards. The LL
      // matters: 1,000,000 * 19,999 does not fit in 32 bits.
      const auto due = start + microseconds(1'000'000LL * n / kEvents);
      while (steady_clock::now() < due) {
      }
      // The clock starts before the event is copied into a CaptureEvent, so the copy is part of
      // the publish time.
      const auto before = steady_clock::now();
      // Named first: GCC 12 mishandles temporaries in an awaited expression.
      auto published = bus.publish(tiktok_capture::CaptureEvent(events[static_cast<std::size_t>(n)]));
      co_await std::move(published);
      publish_us.push_back(duration<double, std::micro>(steady_clock::now() - before).count());
    }
  }());

  // The bridge's own work per event: conversion and the inbox push.
  std::vector<double> bridge_us;
  const VoiceBridge direct(service, {});
  for (int n = 0; n < kEvents; ++n) {
    const auto before = steady_clock::now();
    // An event that yields no reader item is still sampled, with its conversion time alone.
    if (auto item = reader_item(events[static_cast<std::size_t>(n)], 0)) (void)direct.push_event(std::move(*item));
    bridge_us.push_back(duration<double, std::micro>(steady_clock::now() - before).count());
  }
  const auto& reader = *service->runtime()->reader_shared();
  fmt::print("bridge: {} comments in 1 s; publish p50 {:.2f} us, p99 {:.2f} us, max {:.1f} us\n", kEvents,
             percentile(publish_us, 0.5), percentile(publish_us, 0.99), percentile(publish_us, 1.0));
  fmt::print("bridge: conversion + push p50 {:.2f} us, p99 {:.2f} us; inbox pushed {}, dropped {}\n",
             percentile(bridge_us, 0.5), percentile(bridge_us, 0.99), reader.pushed.load(), reader.inbox_dropped.load());
  bridge.abort();
  service->stop();
}

// Building each answer is inside the timed span, so the rate covers that, the payload text and the
// calls to the listeners.
void sink_bench() {
  constexpr int kEvents = 100'000;
  auto emitter = std::make_shared<NullEmitter>();
  auto listeners = std::make_shared<ActionListeners>();
  std::atomic<std::uint64_t> heard{0};
  for (int i = 0; i < 3; ++i) {
    (void)listeners->add(std::make_shared<const VoiceListener>([&heard](const voice_runtime::ActionAnswer& a) {
      // Adds 1 for odd tickets only, which gives each listener a little work on shared state.
      heard += a.ticket & 1;
    }));
  }
  UiEventSink sink(emitter, listeners);
  const auto start = steady_clock::now();
  for (int n = 0; n < kEvents; ++n) {
    voice_runtime::ActionAnswer answer;
    answer.kind = voice_runtime::answer::Started{12};
    answer.ticket = static_cast<std::uint64_t>(n);
    answer.t_mono_us = static_cast<std::uint64_t>(n) * 10;
    sink.emit({answer});
  }
  const double seconds = duration<double>(steady_clock::now() - start).count();
  fmt::print("events: {} action events with 3 listeners in {:.3f} s = {:.0f} events/s ({} payload bytes)\n", kEvents,
             seconds, kEvents / seconds, emitter->bytes.load());
}

void restart_bench() {
  constexpr int kRestarts = 10;
  voice_runtime::fakes::RuntimeFixture fixture;
  auto service = make_service(fixture, std::make_shared<voice_runtime::fakes::RecordingSink>());
  VoicePrefs prefs = VoicePrefs::defaults();
  // With the automatic choice off, the quality set in the loop is the one asked for.
  prefs.quality_auto = false;
  service->replace_settings(prefs);
  (void)service->install(service->start(prefs));
  // Taken after the first start, so growth up to here is not put down to the restarts.
  const std::int64_t rss_before = peak_rss_kb();
  std::vector<double> ms;
  for (int n = 0; n < kRestarts; ++n) {
    // Alternates High, Fast, High and so on, so from the second pass each call really changes the
    // quality.
    prefs.quality = n % 2 == 0 ? voice_core::Quality::High : voice_core::Quality::Fast;
    const auto before = steady_clock::now();
    auto applied = service->apply_settings(prefs);
    // The sample is stored before the result is looked at, so a failed restart counts in the
    // percentiles too, and the loop goes on.
    ms.push_back(duration<double, std::milli>(steady_clock::now() - before).count());
    if (!applied) fmt::print("restart failed: {}\n", applied.error().display());
  }
  fmt::print("restart: {} restarts, p50 {:.2f} ms, max {:.2f} ms; peak RSS {} kB (before {} kB)\n", kRestarts,
             percentile(ms, 0.5), percentile(ms, 1.0), peak_rss_kb(), rss_before);
  service->stop();
}

}  // namespace

int main() {
  // Comes first so that all three parts run under the same logging set-up.
  qv::bench::log_as_agent();
  bridge_bench();
  sink_bench();
  restart_bench();
  return 0;
}
