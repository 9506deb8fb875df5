// live_profiles/services/voice_apply.cpp - laying the profile voice, preloading, priming.
#include "live_profiles/services/voice_apply.hpp"

#include <system_error>
#include <utility>

#include "qv/async/thread.hpp"
#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

constexpr log::Target kLog{"live_profiles"};

}  // namespace

voice::LiveProfileVoice profile_voice(const LiveVoicePlan& plan) {
  voice::LiveProfileVoice out;
  out.preset_id = plan.preset_id;
  // Overrides that are not an object are replaced by {}, so the key below can always be set. It is
  // written last and wins: {"enabled": true} with the reader off becomes false, while with the
  // reader on the overrides stay as given.
  out.reader_overrides = plan.reader_overrides.is_object() ? plan.reader_overrides : json::Value::object();
  if (!plan.reader_enabled) out.reader_overrides["enabled"] = false;
  out.prerender.reserve(plan.prerender.size());
  for (const PrerenderText& text : plan.prerender) {
    out.prerender.push_back(voice_runtime::ActionText::of(text.text).set_preset_id(text.preset_id));
  }
  return out;
}

LiveVoiceBridge::LiveVoiceBridge(std::shared_ptr<voice::VoicePort> port, std::shared_ptr<SoundDesk> desk, Pause pause)
    : port_(std::move(port)), desk_(std::move(desk)), pause_(std::move(pause)) {}

void LiveVoiceBridge::apply_profile_voice(const std::optional<LiveVoicePlan>& plan) {
  std::optional<voice::LiveProfileVoice> voice;
  if (plan) voice = profile_voice(*plan);
  // The optional stays empty without a plan, which clears the profile voice. A refusal does not
  // end the function.
  if (auto applied = port_->apply_live_profile_voice(std::move(voice)); !applied) {
    kLog.warn("live_profiles.voice_apply_failed",
              {{"error", applied.error().display()}, {"code", applied.error().code_name()}});
  }
  if (!plan) return;
  static_cast<void>(port_->with_actions([](const voice_runtime::ActionsHandle& handle) { handle.warm(std::nullopt); }));
  if (plan->sounds.empty()) return;
  auto stopped = port_->with_actions([](const voice_runtime::ActionsHandle& handle) { handle.stop_action_output(); });
  // Without a running runtime the stop is refused, and both the pause and the preload are skipped.
  if (!stopped) return;
  pause_(kPreloadPause);
  // A partial preload goes unlogged: 2 of 3 sounds handed over leaves no entry.
  if (desk_->preload(plan->sounds) == plan->sounds.size()) {
    kLog.debug("live_profiles.sounds_preloaded", {{"n", plan->sounds.size()}});
  }
}

void LiveVoiceBridge::prime_voice() {
  // Both steps share one with_actions call, stopping before warming.
  static_cast<void>(port_->with_actions([](const voice_runtime::ActionsHandle& handle) {
    handle.stop_action_output();
    handle.warm(std::nullopt);
  }));
}

void LiveVoiceBridge::run(const LiveVoiceJob& job) {
  if (const auto* apply = std::get_if<live_voice_job::Apply>(&job)) {
    apply_profile_voice(apply->plan);
  } else {
    // Whatever is not an Apply job is taken as a request to prime.
    prime_voice();
  }
}

std::expected<LiveVoiceThread, std::string> start_live_voice(std::shared_ptr<LiveVoiceBridge> bridge) {
  auto [tx, rx] = async::unbounded<LiveVoiceJob>();
  try {
    // The thread owns the receiver and shares the bridge, so the bridge lives at least as long as
    // the loop. blocking_recv gives none once the queue is closed and drained, which ends it.
    std::jthread thread = async::start_thread("live-voice", [rx = std::move(rx), bridge = std::move(bridge)]() mutable {
      while (std::optional<LiveVoiceJob> job = rx.blocking_recv()) bridge->run(*job);
    });
    return LiveVoiceThread{std::move(tx), std::move(thread)};
  } catch (const std::system_error& error) {
    // A thread that cannot start throws std::system_error; it is turned into text here so that
    // callers handle a value instead of an exception.
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace qv::app::live_profiles
