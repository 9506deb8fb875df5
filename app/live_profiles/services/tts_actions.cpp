// live_profiles/services/tts_actions.cpp - tickets, the relay and the speech requests.
#include "live_profiles/services/tts_actions.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <type_traits>
#include <utility>
#include <variant>

#include "qv/log/log.hpp"

namespace qv::app::live_profiles {
namespace {

namespace la = live_actions;
namespace va = voice_runtime::answer;

constexpr log::Target kLog{"live_profiles"};

// The three policies map one to one. The switch has no default, so a value outside them falls
// through to the last return and counts as Wait.
voice_runtime::QueuePolicy queue_policy(la::TtsPolicy policy) {
  switch (policy) {
    case la::TtsPolicy::Wait:
      return voice_runtime::QueuePolicy::Wait;
    case la::TtsPolicy::Interrupt:
      return voice_runtime::QueuePolicy::Interrupt;
    case la::TtsPolicy::Duck:
      return voice_runtime::QueuePolicy::Duck;
  }
  return voice_runtime::QueuePolicy::Wait;
}

// Only the language step can refuse here. Its error goes back to the caller, which answers Failed
// with that code, and the preset is then set on the text that passed.
std::expected<voice_runtime::ActionText, voice_core::VoiceError> action_text(const std::string& text,
                                                                             const std::optional<std::string>& preset,
                                                                             const std::optional<std::string>& language) {
  auto with_lang = voice_runtime::ActionText::of(text).set_lang(language);
  if (!with_lang) return std::unexpected(with_lang.error());
  return with_lang->set_preset_id(preset);
}

// The ticket check comes first, so a failure of another adapter's action is neither logged nor
// forwarded here. The reason of a failure goes only to the log.
void relay(la::CommandSender& answers, std::uint32_t instance, const voice_runtime::ActionAnswer& event) {
  const std::optional<std::uint64_t> local = local_of(instance, event.ticket);
  if (!local) return;
  std::optional<la::VoiceAnswer> answer = voice_answer(event);
  if (!answer) return;
  if (const auto* failed = std::get_if<va::Failed>(&event.kind)) {
    kLog.debug("live_profiles.tts_failed",
               {{"ticket", *local}, {"code", failed->code}, {"reason", failed->reason.value_or("")}});
  }
  // The send must not hold up the voice's event thread, so an answer the queue does not take is
  // dropped.
  static_cast<void>(answers.try_send(la::command::Voice{*local, std::move(*answer)}));
}

}  // namespace

// fetch_add returns the value before the addition, hence the + 1: the first caller gets 1. The
// mask makes the number wrap, so after 8388607 comes 0.
std::uint32_t next_voice_instance() {
  static std::atomic<std::uint32_t> counter{0};
  return (counter.fetch_add(1) + 1) & kInstanceMask;
}

// The instance is widened to 64 bits before the shift, because a 32-bit value cannot be shifted by
// 40. Instance 1 with local 5 gives 0x8000010000000005.
std::uint64_t action_ticket(std::uint32_t instance, std::uint64_t local) {
  return kTicketFlag | (std::uint64_t{instance & kInstanceMask} << 40) | (local & kLocalMask);
}

std::optional<std::uint64_t> local_of(std::uint32_t instance, std::uint64_t ticket) {
  if ((ticket & kTicketFlag) == 0) return std::nullopt;
  // After the shift by 40 the flag sits at bit 23, just above the mask, so it does not disturb the
  // comparison. For 0x8000010000000005 instance 1 gets 5 and instance 2 gets none.
  if (((ticket >> 40) & kInstanceMask) != (instance & kInstanceMask)) return std::nullopt;
  return ticket & kLocalMask;
}

std::optional<la::VoiceAnswer> voice_answer(const voice_runtime::ActionAnswer& event) {
  return std::visit(
      [&](const auto& kind) -> std::optional<la::VoiceAnswer> {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, va::Prepared>) {
          // The length arrives in 64 bits and is capped rather than truncated, so an oversized
          // value cannot wrap to a short one.
          return la::VoicePrepared{static_cast<std::uint32_t>(std::min<std::uint64_t>(kind.audio_ms, UINT32_MAX))};
        } else if constexpr (std::is_same_v<K, va::Started>) {
          // The output latency is added to the event's instant: with a latency of 80 ms the
          // reported start lies 80 ms after the event.
          return la::VoiceStarted{event.instant + std::chrono::milliseconds(kind.output_latency_ms)};
        } else if constexpr (std::is_same_v<K, va::Ended>) {
          return la::VoiceFinished{};
        } else if constexpr (std::is_same_v<K, va::Failed>) {
          return la::VoiceFailed{kind.code};
        } else {
          // Every other kind ends here, including one added to the variant later: it would be
          // ignored without a compile error.
          return std::nullopt;
        }
      },
      event.kind);
}

TtsActions::TtsActions(std::shared_ptr<voice::VoicePort> port, la::CommandSender answers)
    : port_(std::move(port)), answers_(std::move(answers)), instance_(next_voice_instance()) {
  // The listener holds its own copies of the sender and the instance instead of `this`, so a relay
  // call never touches a member of the adapter. `mutable` is needed because relay takes the sender
  // by non-const reference.
  listener_id_ = port_->add_voice_listener(std::make_shared<const voice::VoiceListener>(
      [answers = answers_, instance = instance_](const voice_runtime::ActionAnswer& event) mutable {
        relay(answers, instance, event);
      }));
}

TtsActions::~TtsActions() { port_->remove_voice_listener(listener_id_); }

// Answers under the local number, straight into the orchestrator's queue. It does not pass through
// the relay, so these failures leave no "live_profiles.tts_failed" entry.
void TtsActions::fail(std::uint64_t local, std::string code) {
  static_cast<void>(answers_.try_send(la::command::Voice{local, la::VoiceFailed{std::move(code)}}));
}

// `fn` and the lambdas behind it capture the callers' locals by reference, so with_actions has to
// run them before it returns. The speech requests also move their text out, so `fn` may run only
// once.
void TtsActions::request(std::uint64_t local,
                         const std::function<void(const voice_runtime::ActionsHandle&, std::uint64_t)>& fn) {
  // Checked before the ticket is built, since masking would turn local 2^40 + 5 into the ticket of
  // local 5. The failure carries the number unmasked.
  if (local > kLocalMask) {
    fail(local, std::string(voice_core::code_name(voice_core::Code::InvalidInput)));
    return;
  }
  const std::uint64_t ticket = action_ticket(instance_, local);
  auto done = port_->with_actions([&](const voice_runtime::ActionsHandle& handle) { fn(handle, ticket); });
  if (!done) fail(local, std::string(done.error().code_name()));
}

void TtsActions::prepare_speech(std::uint64_t ticket, const std::string& text, const std::optional<std::string>& preset,
                                const std::optional<std::string>& language) {
  // Text and language are settled before the voice is asked, so a refused language is answered
  // even when no runtime runs.
  auto built = action_text(text, preset, language);
  if (!built) {
    fail(ticket, std::string(built.error().code_name()));
    return;
  }
  request(ticket, [&](const voice_runtime::ActionsHandle& handle, std::uint64_t global) {
    handle.prepare(global, std::move(*built));
  });
}

// Names the earlier prepare_speech by its number: the same local number always gives the same
// global ticket within one adapter.
void TtsActions::play_prepared(std::uint64_t ticket, la::TtsPolicy policy) {
  request(ticket, [&](const voice_runtime::ActionsHandle& handle, std::uint64_t global) {
    handle.play(global, queue_policy(policy));
  });
}

void TtsActions::speak_now(std::uint64_t ticket, const std::string& text, const std::optional<std::string>& preset,
                           const std::optional<std::string>& language, la::TtsPolicy policy) {
  auto built = action_text(text, preset, language);
  if (!built) {
    fail(ticket, std::string(built.error().code_name()));
    return;
  }
  request(ticket, [&](const voice_runtime::ActionsHandle& handle, std::uint64_t global) {
    handle.play_stream(global, std::move(*built), queue_policy(policy));
  });
}

void TtsActions::prepare_sound(std::uint64_t ticket, const std::string& path, float volume) {
  // Preparing and playing a sound share handle.play_sound; the empty policy is what tells this
  // request from play_sound_now.
  request(ticket, [&](const voice_runtime::ActionsHandle& handle, std::uint64_t global) {
    handle.play_sound(global, path, std::nullopt, volume);
  });
}

void TtsActions::play_sound_now(std::uint64_t ticket, const std::string& path, la::TtsPolicy policy, float volume) {
  request(ticket, [&](const voice_runtime::ActionsHandle& handle, std::uint64_t global) {
    handle.play_sound(global, path, queue_policy(policy), volume);
  });
}

void TtsActions::cancel(std::uint64_t ticket) {
  // request never passes such a number to the voice, so there is nothing to cancel, and masking it
  // would cancel another action.
  if (ticket > kLocalMask) return;
  const std::uint64_t global = action_ticket(instance_, ticket);
  // Unlike the other requests, a refusal here is dropped and sends no Failed.
  static_cast<void>(port_->with_actions([global](const voice_runtime::ActionsHandle& handle) { handle.cancel(global); }));
}

std::function<std::shared_ptr<la::VoiceLink>(la::CommandSender)> tts_actions_source(
    std::shared_ptr<voice::VoicePort> port) {
  return [port = std::move(port)](la::CommandSender answers) -> std::shared_ptr<la::VoiceLink> {
    // Each call builds a new adapter with its own instance number, so answers to an earlier
    // adapter's tickets do not reach the new one. The port is copied, which lets the source be
    // called again.
    return std::make_shared<TtsActions>(port, std::move(answers));
  };
}

}  // namespace qv::app::live_profiles
