// main/agent_voice_commands.cpp - the voice commands, over the voice service in the managed state.
//
// The service is registered by the "voice" step; a command that runs before it answers
// "COMMON_INTERNAL". The action commands only hand a request to the pipeline, so they answer on
// their own task; the live-profile voice and the credits run on the blocking pool.
#include <memory>
#include <utility>

#include "main/agent.hpp"
#include "shell/command_handlers.hpp"
#include "voice/commands/actions.hpp"
#include "voice/commands/live_profile.hpp"
#include "voice/credits.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "voice/service.hpp"

namespace qv::app::main {
namespace {

using voice::CommandResult;
using voice::VoiceService;

template <class Args, class Run>
boost::asio::awaitable<CommandResult<json::Value>> action_command(std::shared_ptr<VoiceService> service, Args args,
                                                                  Run run) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  co_return run(*service, args);
}

}  // namespace

void Agent::register_voice_commands() {
  using shell::async_command_with;
  const auto service = [this] { return managed_.get<VoiceService>(); };
  const auto action = [this, service]<class Args>(const char* name, std::type_identity<Args>,
                                                  CommandResult<json::Value> (*run)(VoiceService&, const Args&)) {
    table_.add_async(name, async_command_with<Args>([service, run](Args args) {
                       return action_command(service(), std::move(args), run);
                     }));
  };
  action("voice_action_prepare", std::type_identity<voice::ActionPrepareArgs>{}, &voice::voice_action_prepare);
  action("voice_action_play", std::type_identity<voice::ActionPlayArgs>{}, &voice::voice_action_play);
  action("voice_action_play_stream", std::type_identity<voice::ActionStreamArgs>{}, &voice::voice_action_play_stream);
  action("voice_action_prepare_file", std::type_identity<voice::ActionFileArgs>{}, &voice::voice_action_prepare_file);
  action("voice_action_play_file", std::type_identity<voice::ActionFileArgs>{}, &voice::voice_action_play_file);
  action("voice_action_cancel", std::type_identity<voice::ActionTicketArgs>{}, &voice::voice_action_cancel);
  action("voice_action_warm_engine", std::type_identity<voice::ActionLangArgs>{}, &voice::voice_action_warm_engine);
  action("voice_action_engine_loaded", std::type_identity<voice::ActionLangArgs>{},
         &voice::voice_action_engine_loaded);

  table_.add_async("voice_live_profile_apply",
                   async_command_with<voice::LiveProfileApplyArgs>([this, service](voice::LiveProfileApplyArgs args) {
                     return [](async::Runtime& runtime, std::shared_ptr<VoiceService> voice_service,
                               voice::LiveProfileApplyArgs decoded)
                                -> boost::asio::awaitable<CommandResult<json::OrderedValue>> {
                       if (!voice_service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
                       std::optional<voice::LiveProfileVoice> profile;
                       if (decoded.profile) profile = voice::live_profile_voice_of(*decoded.profile);
                       // Named first: GCC 12 mishandles temporaries in an awaited expression.
                       auto pending = voice::with_service_blocking(
                           runtime, std::move(voice_service),
                           [profile = std::move(profile)](std::shared_ptr<VoiceService>& s) mutable {
                             return voice::apply_live_profile(*s, std::move(profile));
                           });
                       auto outcome = co_await std::move(pending);
                       co_return outcome;
                     }(runtime_, service(), std::move(args));
                   }));
  table_.add_async("voice_credits", shell::async_command([this, service] {
                     return [](async::Runtime& runtime, std::shared_ptr<VoiceService> voice_service)
                                -> boost::asio::awaitable<CommandResult<json::OrderedValue>> {
                       if (!voice_service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
                       auto pending = voice::with_runtime_blocking(
                           runtime, std::move(voice_service),
                           [](voice::RuntimeHandle& running) -> std::expected<json::OrderedValue, voice_core::VoiceError> {
                             return voice::build_voice_credits(*voice_runtime::catalog_snapshot(*running->catalog()));
                           });
                       auto outcome = co_await std::move(pending);
                       co_return outcome;
                     }(runtime_, service());
                   }));
}

}  // namespace qv::app::main
