// qv/voice_runtime/runtime/simulation.hpp - made-up chat fed to the reader at a chosen rate.
//
// `simulated_chat` draws a batch of chat items from the language's sample table with SplitMix64
// (the same seed always gives the same items and ids "sim-<seed>-<index>"). `start_simulation`
// stops the runtime's running simulation, draws the batch and hands it to a thread "voice-sim"
// that pushes one item per interval into the reader's inbox (never waiting) and sleeps between
// pushes on a condition that a stop wakes at once, so a stop is seen before the next push
// whatever the interval. At most one simulation runs per runtime; destroying the runtime stops
// and joins it.
//
// Lives on: any thread; the handle's lock is held only to swap or read its fields.
// Errors: qv::voice_core::VoiceError (InvalidInput "rate debe ser > 0", Io "hilo voice-sim: {}").
#pragma once

#include "qv/async/clock.hpp"
#include "qv/async/thread_condition.hpp"
#include "qv/voice_chat/chat_item.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::voice_runtime {

class VoiceRuntime;

inline constexpr std::uint64_t kSimulationMaxEvents = 2000;
inline constexpr double kSimulationMaxRate = 20.0;

// The stop of one simulation: a flag that, once raised, stays raised, and the sender's sleep,
// which the raise ends.
class SimulationStop {
 public:
  // Raises the flag; true when it was not raised before.
  bool raise();
  [[nodiscard]] bool raised() const { return flag_.load(std::memory_order_acquire); }
  // Sleeps `duration_ms` on `clock`, or less when the flag is raised meanwhile.
  void sleep(async::Clock& clock, std::int64_t duration_ms);

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;  // guards the wait on `wake_`
  async::ThreadCondition wake_;
};

// What the runtime keeps of its current simulation (under its own lock).
struct SimulationHandle {
  std::shared_ptr<SimulationStop> stop;  // none: never started, or stopped
  std::shared_ptr<std::atomic<std::uint64_t>> sent;
  std::uint64_t total = 0;
  std::jthread thread;  // the last sender, joined when replaced
};

struct SimulationProgress {
  bool running = false;
  std::uint64_t total = 0;
  std::uint64_t sent = 0;
  friend bool operator==(const SimulationProgress&, const SimulationProgress&) = default;
};

struct SimulationStarted {
  std::uint64_t total = 0;
  double rate = 0.0;  // after the cap
};

// At most `kSimulationMaxEvents` items, timestamps 0 (the sender stamps each at its push).
[[nodiscard]] std::vector<voice_chat::ChatItem> simulated_chat(voice_core::Lang lang, std::uint64_t seed,
                                                               std::uint64_t count);

// `rate` must be finite and above 0 (capped at 20 per second); the seed is the clock's Unix
// milliseconds. Throws std::overflow_error when one interval (1 / rate seconds) has no duration
// in milliseconds, after the previous simulation was stopped and before any thread starts.
[[nodiscard]] std::expected<SimulationStarted, voice_core::VoiceError> start_simulation(VoiceRuntime& runtime,
                                                                                       voice_core::Lang lang,
                                                                                       std::uint64_t count, double rate);
// True when a simulation was running and is now told to stop; the handle is left empty.
bool stop_simulation(VoiceRuntime& runtime);
// All zero when no simulation was started or it was stopped.
[[nodiscard]] SimulationProgress simulation_progress(const VoiceRuntime& runtime);

}  // namespace qv::voice_runtime
