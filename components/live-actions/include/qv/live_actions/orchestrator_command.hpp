// qv/live_actions/orchestrator_command.hpp - the messages the orchestrator takes.
//
// Commands arrive on an unbounded channel (the owner, the voice link, the input worker and the
// timer hold senders); live events on a bounded one of kEventCapacity. A command with a `reply`
// is answered on that one-shot sender once handled; a dropped receiver is ignored.
//
// Lives on: any thread (messages are moved between threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/async/oneshot.hpp"
#include "qv/async/queue.hpp"
#include "qv/keys_inject/input_job.hpp"
#include "qv/live_actions/compiled_profile.hpp"
#include "qv/live_actions/journal.hpp"
#include "qv/live_actions/rule_event.hpp"
#include "qv/live_actions/rule_state.hpp"
#include "qv/live_actions/status.hpp"
#include "qv/live_actions/voice_link.hpp"

namespace qv::live_actions {

inline constexpr std::size_t kEventCapacity = 1024;

using OrchestratorInput = std::variant<tiktok_decoder::LiveEvent, RuleEvent>;

struct CooldownState {
  RuleCooldowns cooldowns;
  LikeTotals like_totals;
};

struct ActivityReply {
  std::vector<ActivityEntry> entries;  // newest first
  std::size_t queued = 0;
  std::size_t in_flight = 0;
};

// TestFire with a rule id the given profile does not hold.
struct UnknownRule {
  std::string rule_id;
};

namespace command {

template <class T>
using Reply = async::OneshotSender<T>;

struct SetProfile {
  std::shared_ptr<const CompiledProfile> profile;  // none: no rules
};
struct LiveStarted {
  std::string live_id;
};
struct LiveEnded {};
struct SetTestMode {
  bool on = false;
};
struct Stop {
  Reply<std::uint64_t> reply;
};
struct TestFire {
  std::shared_ptr<const CompiledProfile> profile;
  RuleEvent event;
  std::optional<std::string> rule_id;
  Reply<std::expected<std::vector<std::uint64_t>, UnknownRule>> reply;
};
struct CancelTestRuns {
  Reply<std::uint64_t> reply;
};
struct CancelRun {
  std::uint64_t run_id = 0;
  Reply<bool> reply;
};
struct ClearQueue {
  Reply<std::uint64_t> reply;
};
struct Activity {
  std::size_t limit = 0;
  Reply<ActivityReply> reply;
};
struct Voice {
  std::uint64_t ticket = 0;
  VoiceAnswer answer;
};
struct Input {
  std::uint64_t job_id = 0;
  keys_inject::InputEvent answer;
};
struct SetCooldownState {
  CooldownState state;
};
struct GetCooldownState {
  Reply<CooldownState> reply;
};
struct Status {
  Reply<StatusSnapshot> reply;
};
struct Wake {};
struct Shutdown {};

}  // namespace command

using OrchestratorCommand =
    std::variant<command::SetProfile, command::LiveStarted, command::LiveEnded, command::SetTestMode, command::Stop,
                 command::TestFire, command::CancelTestRuns, command::CancelRun, command::ClearQueue,
                 command::Activity, command::Voice, command::Input, command::SetCooldownState,
                 command::GetCooldownState, command::Status, command::Wake, command::Shutdown>;

using CommandSender = async::QueueSender<OrchestratorCommand>;

// The voice-unavailable link: each request answers its ticket with VoiceFailed
// "VOICE_ENGINE_INIT" at once; cancel does nothing.
class NoVoiceLink final : public VoiceLink {
 public:
  explicit NoVoiceLink(CommandSender commands) : commands_(std::move(commands)) {}

  void prepare_speech(std::uint64_t ticket, const std::string&, const std::optional<std::string>&,
                      const std::optional<std::string>&) override {
    fail(ticket);
  }
  void play_prepared(std::uint64_t ticket, TtsPolicy) override { fail(ticket); }
  void speak_now(std::uint64_t ticket, const std::string&, const std::optional<std::string>&,
                 const std::optional<std::string>&, TtsPolicy) override {
    fail(ticket);
  }
  void prepare_sound(std::uint64_t ticket, const std::string&, float) override { fail(ticket); }
  void play_sound_now(std::uint64_t ticket, const std::string&, TtsPolicy, float) override { fail(ticket); }
  void cancel(std::uint64_t) override {}

 private:
  void fail(std::uint64_t ticket) {
    static_cast<void>(commands_.try_send(command::Voice{ticket, VoiceFailed{"VOICE_ENGINE_INIT"}}));
  }
  CommandSender commands_;
};

// The voice source used when no voice service is available.
struct VoiceEngineInitError {
  static constexpr std::string_view kCode = "VOICE_ENGINE_INIT";
  [[nodiscard]] std::shared_ptr<VoiceLink> link(CommandSender commands) const {
    return std::make_shared<NoVoiceLink>(std::move(commands));
  }
};

}  // namespace qv::live_actions
