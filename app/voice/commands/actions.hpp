// voice/commands/actions.hpp - the eight voice action commands and their arguments.
//
// Each command hands one request to the running runtime's actions pipeline and returns at once;
// the request's progress and outcome arrive as "voice://action" events of the same ticket.
// Tickets with bit 63 set belong to live profiles and are refused ("VOICE_INVALID_INPUT"); a file
// volume is clamped to 0..1 before it reaches the pipeline. Cancel and engine-loaded answer
// null and false without a runtime; the others fail with the service's missing-runtime error.
//
// Lives on: the command's task (the handle only posts to the pipeline's threads).
// Errors: platform::CommandError (argument parsing and the missing runtime only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "qv/json/shape.hpp"
#include "voice/commands/command_layer.hpp"

namespace qv::app::voice {

enum class ActionPolicy : std::uint8_t { Wait = 0, Interrupt = 1, Duck = 2 };
constexpr auto json_shape(std::type_identity<ActionPolicy>) {
  return json::enumeration<ActionPolicy>(
      {{"wait", ActionPolicy::Wait}, {"interrupt", ActionPolicy::Interrupt}, {"duck", ActionPolicy::Duck}});
}

struct ActionPrepareArgs {
  std::uint64_t ticket = 0;
  std::string text;
  std::optional<std::string> lang;
  std::optional<std::string> preset_id;
};
constexpr auto json_shape(std::type_identity<ActionPrepareArgs>) {
  return json::record<ActionPrepareArgs>(
      "ActionPrepareArgs", json::field("ticket", &ActionPrepareArgs::ticket),
      json::field("text", &ActionPrepareArgs::text), json::field("lang", &ActionPrepareArgs::lang),
      json::field("presetId", &ActionPrepareArgs::preset_id));
}

struct ActionPlayArgs {
  std::uint64_t ticket = 0;
  std::optional<ActionPolicy> policy;
};
constexpr auto json_shape(std::type_identity<ActionPlayArgs>) {
  return json::record<ActionPlayArgs>("ActionPlayArgs", json::field("ticket", &ActionPlayArgs::ticket),
                                      json::field("policy", &ActionPlayArgs::policy));
}

struct ActionStreamArgs {
  std::uint64_t ticket = 0;
  std::string text;
  std::optional<std::string> lang;
  std::optional<std::string> preset_id;
  std::optional<ActionPolicy> policy;
};
constexpr auto json_shape(std::type_identity<ActionStreamArgs>) {
  return json::record<ActionStreamArgs>(
      "ActionStreamArgs", json::field("ticket", &ActionStreamArgs::ticket), json::field("text", &ActionStreamArgs::text),
      json::field("lang", &ActionStreamArgs::lang), json::field("presetId", &ActionStreamArgs::preset_id),
      json::field("policy", &ActionStreamArgs::policy));
}

struct ActionFileArgs {
  std::uint64_t ticket = 0;
  std::string path;
  std::optional<float> volume;
  std::optional<ActionPolicy> policy;  // read by the play command only
};
constexpr auto json_shape(std::type_identity<ActionFileArgs>) {
  return json::record<ActionFileArgs>("ActionFileArgs", json::field("ticket", &ActionFileArgs::ticket),
                                      json::field("path", &ActionFileArgs::path),
                                      json::field("volume", &ActionFileArgs::volume),
                                      json::field("policy", &ActionFileArgs::policy));
}

struct ActionTicketArgs {
  std::uint64_t ticket = 0;
};
constexpr auto json_shape(std::type_identity<ActionTicketArgs>) {
  return json::record<ActionTicketArgs>("ActionTicketArgs", json::field("ticket", &ActionTicketArgs::ticket));
}

struct ActionLangArgs {
  std::optional<std::string> lang;
};
constexpr auto json_shape(std::type_identity<ActionLangArgs>) {
  return json::record<ActionLangArgs>("ActionLangArgs", json::field("lang", &ActionLangArgs::lang));
}

// The pipeline's volume for a sound: 1.0 when absent or not a number, else clamped to 0..1.
[[nodiscard]] float action_volume(std::optional<float> volume);

[[nodiscard]] CommandResult<json::Value> voice_action_prepare(VoiceService& voice, const ActionPrepareArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_play(VoiceService& voice, const ActionPlayArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_play_stream(VoiceService& voice, const ActionStreamArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_prepare_file(VoiceService& voice, const ActionFileArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_play_file(VoiceService& voice, const ActionFileArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_cancel(VoiceService& voice, const ActionTicketArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_warm_engine(VoiceService& voice, const ActionLangArgs& args);
[[nodiscard]] CommandResult<json::Value> voice_action_engine_loaded(VoiceService& voice, const ActionLangArgs& args);

}  // namespace qv::app::voice
