// voice/preheat.hpp - loading the reader's engine ahead of the first chat message.
//
// `Preheats::spawn` starts one thread "voice-preheat" per request: it waits the delay on the
// injected clock, then renders "OK." in the reader's language with its voice (the active voice,
// else the default voice of the generic gender) at the runtime's quality into a sink that drops
// every sample, so the engine is loaded and warm; the runtime's status is reported afterwards.
// The reader off or a missing pack only log ("voice.preheat.reader_off", "voice.preheat.no_models")
// and report the status. `stop` wakes the waiting threads (they skip the render) and joins them
// all; spawning after `stop` starts nothing.
//
// Lives on: any thread; each preheat on its own thread, holding its runtime until it ends.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qv/async/clock.hpp"
#include "qv/async/thread_condition.hpp"
#include "voice/service.hpp"

namespace qv::app::voice {

// Reports the runtime's status to the UI ("voice://status").
using StatusReporter = std::function<void(voice_runtime::VoiceRuntime& runtime)>;

// The preheat's work after its delay, on the calling thread.
void preheat_engine(voice_runtime::VoiceRuntime& runtime, const VoicePrefs& prefs,
                    const std::filesystem::path& data_dir, async::Clock& clock, const StatusReporter& report_status);

class Preheats {
 public:
  Preheats(async::Clock& clock, std::filesystem::path data_dir, StatusReporter report_status);
  ~Preheats();
  Preheats(const Preheats&) = delete;
  Preheats& operator=(const Preheats&) = delete;

  void spawn(RuntimeHandle runtime, VoicePrefs prefs, unsigned delay_s);
  void stop();

 private:
  async::Clock& clock_;
  const std::filesystem::path data_dir_;
  const StatusReporter report_status_;
  std::mutex mutex_;  // guards `stopping_` and `threads_`; the condition wakes the waits
  async::ThreadCondition wake_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace qv::app::voice
