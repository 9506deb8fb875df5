// voice/commands/actions.cpp - the voice action commands over the actions handle.
#include "voice/commands/actions.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "qv/voice_runtime/actions/lanes.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;
using voice_runtime::ActionsHandle;
using voice_runtime::ActionText;

constexpr std::uint64_t kLiveProfileTicketBit = std::uint64_t{1} << 63;

// The cast goes by number, so the values of `ActionPolicy` (0, 1, 2) must stay aligned with those
// of `QueuePolicy`; reordering either enum would silently change the policy. An absent policy
// becomes Wait, that is 0.
voice_runtime::QueuePolicy queue_policy(const std::optional<ActionPolicy>& policy) {
  return static_cast<voice_runtime::QueuePolicy>(policy.value_or(ActionPolicy::Wait));
}

// Tickets with bit 63 belong to live profiles; the UI never names them.
std::expected<void, VoiceError> check_ticket(std::uint64_t ticket) {
  // Ticket 7 has the top bit clear and passes; 2^63 + 7 has it set and is refused.
  if ((ticket & kLiveProfileTicketBit) == 0) return {};
  return std::unexpected(VoiceError(Code::InvalidInput, "ticket reservado para perfiles en vivo: " + std::to_string(ticket)));
}

// The language is applied first and the preset on its result, so when both are bad the caller sees
// the language error.
std::expected<ActionText, VoiceError> build_action_text(const std::string& text, const std::optional<std::string>& lang,
                                                        const std::optional<std::string>& preset_id) {
  auto with_lang = ActionText::of(text).set_lang(lang);
  if (!with_lang) return std::unexpected(with_lang.error());
  return with_lang->set_preset_id(preset_id);
}

// Runs `request` with the running runtime's handle; the answer is null.
template <class Request>
CommandResult<json::Value> hand_over(VoiceService& voice, std::uint64_t ticket, Request request) {
  // The ticket is checked before the runtime is asked for, so a reserved ticket gets the same
  // answer whether or not a runtime is running.
  if (auto checked = check_ticket(ticket); !checked) return std::unexpected(command_error_from_voice(checked.error()));
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(command_error_from_voice(running.error()));
  // `request` is called at most once and before this function returns. The callers rely on both:
  // their lambdas capture by reference and move the text out. `running` holds the runtime for the
  // length of the call.
  request((*running)->actions());
  return json::Value(nullptr);
}

}  // namespace

float action_volume(std::optional<float> volume) {
  // NaN has to be caught before the clamp: comparisons with NaN are false, so it would come
  // through unchanged. Otherwise 1.7 gives 1.0 and -0.2 gives 0.0.
  if (!volume || std::isnan(*volume)) return 1.0F;
  return std::clamp(*volume, 0.0F, 1.0F);
}

// The text is validated before `hand_over` looks at the ticket, so a bad language or preset is
// reported ahead of a reserved ticket or a missing runtime.
CommandResult<json::Value> voice_action_prepare(VoiceService& voice, const ActionPrepareArgs& args) {
  auto text = build_action_text(args.text, args.lang, args.preset_id);
  if (!text) return std::unexpected(command_error_from_voice(text.error()));
  return hand_over(voice, args.ticket, [&](const ActionsHandle& h) { h.prepare(args.ticket, std::move(*text)); });
}

CommandResult<json::Value> voice_action_play(VoiceService& voice, const ActionPlayArgs& args) {
  return hand_over(voice, args.ticket, [&](const ActionsHandle& h) { h.play(args.ticket, queue_policy(args.policy)); });
}

CommandResult<json::Value> voice_action_play_stream(VoiceService& voice, const ActionStreamArgs& args) {
  auto text = build_action_text(args.text, args.lang, args.preset_id);
  if (!text) return std::unexpected(command_error_from_voice(text.error()));
  return hand_over(voice, args.ticket, [&](const ActionsHandle& h) {
    h.play_stream(args.ticket, std::move(*text), queue_policy(args.policy));
  });
}

CommandResult<json::Value> voice_action_prepare_file(VoiceService& voice, const ActionFileArgs& args) {
  return hand_over(voice, args.ticket, [&](const ActionsHandle& h) {
    // The empty policy is what sets preparing apart from playing; a policy sent in the arguments
    // is ignored here.
    h.play_sound(args.ticket, args.path, std::nullopt, action_volume(args.volume));
  });
}

CommandResult<json::Value> voice_action_play_file(VoiceService& voice, const ActionFileArgs& args) {
  return hand_over(voice, args.ticket, [&](const ActionsHandle& h) {
    // `queue_policy` turns an absent policy into Wait, so this call never passes the empty policy
    // that means prepare only.
    h.play_sound(args.ticket, args.path, queue_policy(args.policy), action_volume(args.volume));
  });
}

CommandResult<json::Value> voice_action_cancel(VoiceService& voice, const ActionTicketArgs& args) {
  // This repeats the ticket check of `hand_over` instead of calling it, because `hand_over` fails
  // without a runtime while a cancel then has nothing to do and still succeeds. A reserved ticket
  // is refused in either case.
  if (auto checked = check_ticket(args.ticket); !checked) {
    return std::unexpected(command_error_from_voice(checked.error()));
  }
  if (const RuntimeHandle running = voice.runtime()) running->actions().cancel(args.ticket);
  return json::Value(nullptr);
}

CommandResult<json::Value> voice_action_warm_engine(VoiceService& voice, const ActionLangArgs& args) {
  // An absent or blank language is not an error: it goes on as an empty optional, and only an
  // unknown tag stops the command here.
  auto lang = parse_command_lang(args.lang);
  if (!lang) return std::unexpected(command_error_from_voice(lang.error()));
  auto running = voice.require_runtime();
  if (!running) return std::unexpected(command_error_from_voice(running.error()));
  (*running)->actions().warm(*lang);
  return json::Value(nullptr);
}

CommandResult<json::Value> voice_action_engine_loaded(VoiceService& voice, const ActionLangArgs& args) {
  auto lang = parse_command_lang(args.lang);
  if (!lang) return std::unexpected(command_error_from_voice(lang.error()));
  const RuntimeHandle running = voice.runtime();
  if (!running) return json::Value(false);
  voice_runtime::ActionsShared& shared = *running->actions().shared();
  // The pool is asked about one exact pair, so the optional language is first resolved to a
  // concrete one and the quality is then obtained for that language.
  const voice_core::Lang resolved = voice_runtime::resolve_action_lang(shared, *lang);
  auto quality = voice_runtime::ensure_model_downloaded(shared, resolved);
  // A failure to obtain the quality is answered as false, not as an error; the only error this
  // command returns is for an unknown language.
  if (!quality) return json::Value(false);
  return json::Value(running->engine_pool()->is_loaded(resolved, *quality));
}

}  // namespace qv::app::voice
