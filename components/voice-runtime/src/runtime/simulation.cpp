// qv/voice_runtime/runtime/simulation.cpp - drawing the made-up chat and its sender thread.
#include "qv/voice_runtime/runtime/simulation.hpp"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/text/splitmix.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/testtext/test_texts.hpp"

namespace qv::voice_runtime {
namespace {

// Builds a repeatable fake chat from a seed and feeds it to the reader from a background thread at
// a set pace. `start_simulation` stops the former run, draws the whole list up front, spawns the
// sender and records it in the runtime's simulation handle. The sender and the handle share a stop
// flag and a sent counter, through which `stop_simulation` and `simulation_progress` work without
// touching the thread. Stopping only raises the flag; the old thread is joined by the next
// recorded start or by the runtime's destructor.
constexpr log::Target kLog{"voice"};

// Repeated entries are weights: a draw modulo 5 gives a count of 1 three times in five, and 5 or
// 10 once each.
constexpr std::array<std::uint32_t, 5> kGiftCounts = {1, 1, 1, 5, 10};
constexpr std::array<std::uint32_t, 5> kGiftValues = {1, 1, 5, 30, 100};

std::string picked(std::uint64_t& state, std::span<const std::string_view> list) {
  return std::string(splitmix_pick(state, list));
}

// One item drawn in the fixed order: name, roll, the kind's own draws, then the three badges.
voice_chat::ChatItem draw_item(const TestTexts& texts, std::uint64_t& state, std::uint64_t seed, std::uint64_t index) {
  voice_chat::ChatItem item;
  item.nickname = picked(state, texts.user_names);
  // Roll is 0 to 99, so the thresholds are percentages: 12 gifts, 10 follows, 3 shares and 75
  // comments, which split into 7 rude, 7 spam, 16 questions and 45 plain messages.
  const std::uint64_t roll = text::splitmix64_next(state) % 100;
  if (roll < 12) {
    std::string name = picked(state, texts.gifts);
    const std::uint32_t count = kGiftCounts[text::splitmix64_next(state) % kGiftCounts.size()];
    const std::uint32_t value = kGiftValues[text::splitmix64_next(state) % kGiftValues.size()];
    item.kind = voice_chat::ChatGift{std::move(name), count, value};
  } else if (roll < 22) {
    item.kind = voice_chat::ChatFollow{};
  } else if (roll < 25) {
    item.kind = voice_chat::ChatShare{};
  } else {
    item.kind = voice_chat::ChatComment{};
    if (roll < 32) {
      item.text = picked(state, texts.rude);
    } else if (roll < 39) {
      item.text = picked(state, texts.spam);
    } else if (roll < 55) {
      item.text = picked(state, texts.questions);
    } else {
      item.text = picked(state, texts.messages);
      // Plain messages take one more draw than other comments, and a second one when a symbol is
      // added, so an item can't be drawn without first drawing all those before it.
      if (text::splitmix64_next(state) % 3 == 0) {
        item.text.append(" ");
        item.text.append(splitmix_pick(state, texts.symbols));
      }
    }
  }
  item.badges.moderator = text::splitmix64_next(state) % 20 == 0;
  item.badges.subscriber = text::splitmix64_next(state) % 6 == 0;
  item.badges.follower = text::splitmix64_next(state) % 2 == 0;
  item.id = fmt::format("sim-{}-{}", seed, index);
  item.user = "sim-";
  item.user += item.nickname;
  return item;
}

// The interval in milliseconds, or none when it has no such duration.
std::optional<std::int64_t> interval_ms(double rate) {
  // A rate of 4 gives 250 ms; a rate of 100 gives 10 ms, which the floor below raises to 50.
  const double ms = 1000.0 / rate;
  // The int64 maximum rounds up to 2^63 as a double, so `>=` is needed to keep that value out of
  // the cast, where it would overflow.
  if (!std::isfinite(ms) || ms >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return std::max<std::int64_t>(static_cast<std::int64_t>(ms), 50);
}

}  // namespace

// True only for the call that raised the flag first. The flag changes under the mutex so that a
// sleeper between its check and its wait can't miss the wake.
bool SimulationStop::raise() {
  std::lock_guard lock(mutex_);
  const bool was = flag_.exchange(true, std::memory_order_acq_rel);
  wake_.notify_all();
  return !was;
}

void SimulationStop::sleep(async::Clock& clock, std::int64_t duration_ms) {
  // One deadline is fixed before the loop, so a spurious wake goes back to waiting without making
  // the sleep longer.
  const std::int64_t deadline = clock.mono_deadline(duration_ms);
  std::unique_lock lock(mutex_);
  while (!raised() && clock.mono_ms() < deadline) (void)wake_.wait_until(lock, clock, deadline);
}

// The same language, seed and count give the same list, and a smaller count gives its beginning.
// `ts_ms` is left for the sender to fill.
std::vector<voice_chat::ChatItem> simulated_chat(voice_core::Lang lang, std::uint64_t seed, std::uint64_t count) {
  const TestTexts& texts = test_texts_for(lang);
  const std::uint64_t n = std::min(count, kSimulationMaxEvents);
  std::vector<voice_chat::ChatItem> items;
  items.reserve(n);
  std::uint64_t state = seed;
  for (std::uint64_t i = 0; i < n; ++i) items.push_back(draw_item(texts, state, seed, i));
  return items;
}

std::expected<SimulationStarted, voice_core::VoiceError> start_simulation(VoiceRuntime& runtime, voice_core::Lang lang,
                                                                         std::uint64_t count, double rate) {
  // NaN compares false with everything, so `rate <= 0.0` alone would let it through. A refused
  // rate returns before the running simulation is stopped.
  if (!std::isfinite(rate) || rate <= 0.0) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::InvalidInput, "rate debe ser > 0"));
  }
  rate = std::min(rate, kSimulationMaxRate);
  (void)stop_simulation(runtime);
  async::Clock& clock = runtime.clock();
  const auto seed = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.now_ms(), 0));
  std::vector<voice_chat::ChatItem> items = simulated_chat(lang, seed, count);
  const std::optional<std::int64_t> interval = interval_ms(rate);
  if (!interval) throw std::overflow_error("intervalo de simulación no representable");

  const std::uint64_t total = items.size();
  auto stop = std::make_shared<SimulationStop>();
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Capturing `clock` by reference binds to the clock itself, not to this function's local, so the
  // clock must outlive the sender.
  auto sender = runtime.spawn_thread(
      "voice-sim", [items = std::move(items), stop, sent, feed = runtime.reader_feed(), &clock, every = *interval]() mutable {
        for (voice_chat::ChatItem& item : items) {
          if (stop->raised()) break;
          item.ts_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.now_ms(), 0));
          (void)feed.push(std::move(item));
          // Counts items handed to the feed, whether or not the push was accepted.
          sent->fetch_add(1, std::memory_order_acq_rel);
          stop->sleep(clock, every);
        }
        (void)stop->raise();
      });
  if (!sender) {
    return std::unexpected(voice_core::VoiceError(voice_core::Code::Io, fmt::format("hilo voice-sim: {}", sender.error())));
  }
  std::jthread previous;
  const auto recorded = runtime.simulation().with([&](SimulationHandle& handle) {
    // The old thread is only moved out here, so that its join happens after `with` has returned.
    previous = std::exchange(handle.thread, std::move(*sender));
    handle.stop = stop;
    handle.sent = sent;
    handle.total = total;
  });
  if (!recorded) {
    // The handle cannot hold it: the thread runs to its end unseen by the commands.
    sender->detach();
  }
  previous = {};  // the stopped sender ends at its next wake
  kLog.info("voice.runtime.simulate", {{"lang", voice_core::lang_code(lang)}, {"total", total}, {"rate", rate}});
  return SimulationStarted{total, rate};
}

bool stop_simulation(VoiceRuntime& runtime) {
  std::shared_ptr<SimulationStop> stop;
  (void)runtime.simulation().with([&](SimulationHandle& handle) {
    // Moving the flag out makes a second stop return false. The thread stays in the handle, still
    // to be joined.
    stop = std::move(handle.stop);
    handle.sent.reset();
    handle.total = 0;
  });
  return stop && stop->raise();
}

SimulationProgress simulation_progress(const VoiceRuntime& runtime) {
  SimulationProgress progress;
  (void)runtime.simulation().with([&](SimulationHandle& handle) {
    if (!handle.stop) return;
    // The sender raises its own flag after the last item, so a finished run shows as not running
    // but keeps its counts; a stopped run shows the defaults.
    progress.running = !handle.stop->raised();
    progress.sent = handle.sent ? handle.sent->load(std::memory_order_acquire) : 0;
    progress.total = handle.total;
  });
  return progress;
}

}  // namespace qv::voice_runtime
