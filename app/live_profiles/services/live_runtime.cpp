// live_profiles/services/live_runtime.cpp - building, replacing and feeding the orchestrator.
#include "live_profiles/services/live_runtime.hpp"

#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

constexpr log::Target kLog{"live_profiles"};
constexpr std::int64_t kTestModeMs = 600'000;

}  // namespace

LiveRuntime::LiveRuntime(OrchestratorFactory factory, std::unique_ptr<keys_inject::InputBackend> backend,
                         async::Clock& clock, std::function<bool()> allowed)
    : factory_(std::move(factory)),
      clock_(clock),
      allowed_(std::move(allowed)),
      backend_(std::move(backend)),
      test_signal_tx_(async::watch<std::uint64_t>(0).first) {}

void LiveRuntime::set_profile(std::shared_ptr<const live_actions::CompiledProfile> profile) {
  {
    const std::lock_guard lock(profile_mutex_);
    profile_ = profile;
  }
  std::optional<LiveVoicePlan> voice;
  if (profile) voice = live_voice_spec(*profile);
  if (const OrchestratorPtr running = orchestrator()) {
    static_cast<void>(running->send(live_actions::command::SetProfile{std::move(profile)}));
  }
  post_live_voice_job(live_voice_job::Apply{std::move(voice)});
}

void LiveRuntime::start(std::uint32_t tts_timeout_ms) {
  auto built = factory_(tts_timeout_ms);
  if (!built) {
    kLog.error("live_profiles.orchestrator_failed", {{"error", built.error()}});
    return;
  }
  OrchestratorPtr fresh = std::move(*built);
  static_cast<void>(fresh->send(live_actions::command::SetProfile{profile()}));
  if (std::optional<std::string> live = live_id()) {
    static_cast<void>(fresh->send(live_actions::command::LiveStarted{std::move(*live)}));
  }
  OrchestratorPtr previous;
  {
    const std::lock_guard lock(orchestrator_mutex_);
    previous = std::exchange(orchestrator_, std::move(fresh));
  }
  // `previous` goes here, outside the lock; a command still holding it keeps it a little longer.
}

bool LiveRuntime::push_event(tiktok_decoder::LiveEvent event) {
  const OrchestratorPtr running = orchestrator();
  if (!running || !allowed_()) return false;
  return running->offer(std::move(event));
}

void LiveRuntime::arm_live(std::string live_id) {
  {
    const std::lock_guard lock(live_mutex_);
    live_id_ = live_id;
  }
  post_live_voice_job(live_voice_job::Prime{});
  if (const OrchestratorPtr running = orchestrator()) {
    static_cast<void>(running->send(live_actions::command::LiveStarted{std::move(live_id)}));
  }
}

void LiveRuntime::disarm_live() {
  {
    const std::lock_guard lock(live_mutex_);
    live_id_.reset();
  }
  if (const OrchestratorPtr running = orchestrator()) {
    static_cast<void>(running->send(live_actions::command::LiveEnded{}));
  }
}

OrchestratorPtr LiveRuntime::orchestrator() const {
  const std::lock_guard lock(orchestrator_mutex_);
  return orchestrator_;
}

std::shared_ptr<const live_actions::CompiledProfile> LiveRuntime::profile() const {
  const std::lock_guard lock(profile_mutex_);
  return profile_;
}

std::optional<std::string> LiveRuntime::live_id() const {
  const std::lock_guard lock(live_mutex_);
  return live_id_;
}

void LiveRuntime::set_live_voice(std::optional<async::QueueSender<LiveVoiceJob>> jobs) {
  std::optional<async::QueueSender<LiveVoiceJob>> previous;  // let go after the lock: may close the queue
  const std::lock_guard lock(voice_mutex_);
  previous = std::exchange(voice_jobs_, std::move(jobs));
}

void LiveRuntime::post_live_voice_job(LiveVoiceJob job) {
  const std::lock_guard lock(voice_mutex_);
  if (voice_jobs_) static_cast<void>(voice_jobs_->try_send(std::move(job)));
}

void LiveRuntime::set_test_mode(bool on) {
  if (on) post_live_voice_job(live_voice_job::Prime{});
  {
    const std::lock_guard lock(test_mode_mutex_);
    if (on) {
      test_mode_until_mono_ms_ = clock_.mono_deadline(kTestModeMs);
    } else {
      test_mode_until_mono_ms_.reset();
    }
  }
  if (const OrchestratorPtr running = orchestrator()) {
    static_cast<void>(running->send(live_actions::command::SetTestMode{on}));
  }
}

bool LiveRuntime::in_test_mode() const {
  const std::lock_guard lock(test_mode_mutex_);
  return test_mode_until_mono_ms_ && clock_.mono_ms() < *test_mode_until_mono_ms_;
}

void LiveRuntime::bump_test_signal() {
  const std::lock_guard lock(signal_mutex_);
  test_signal_tx_.send(test_signal_tx_.get() + 1);
}

}  // namespace qv::app::live_profiles
