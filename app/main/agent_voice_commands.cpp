// main/agent_voice_commands.cpp - the voice commands, over the voice service in the managed state.
//
// The service is registered by the "voice" step; a command that runs before it answers
// "COMMON_INTERNAL". The action commands only hand a request to the pipeline, so they answer on
// their own task; the others run their work on the blocking pool. The two audio device lists
// need no service: they are routed without state.
#include <memory>
#include <utility>

#include "main/agent.hpp"
#include "shell/command_handlers.hpp"
#include "voice/commands/actions.hpp"
#include "voice/commands/benchmark.hpp"
#include "voice/commands/calibration.hpp"
#include "voice/commands/devices.hpp"
#include "voice/commands/live_profile.hpp"
#include "voice/commands/simulation.hpp"
#include "voice/commands/status.hpp"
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

using VoiceAnswer = boost::asio::awaitable<CommandResult<json::OrderedValue>>;
using VoiceCommand = VoiceAnswer (*)(async::Runtime&, std::shared_ptr<VoiceService>);
template <class Args>
using VoiceCommandWith = VoiceAnswer (*)(async::Runtime&, std::shared_ptr<VoiceService>, Args);

VoiceAnswer run_voice(async::Runtime& runtime, std::shared_ptr<VoiceService> service, VoiceCommand command) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = command(runtime, std::move(service));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

template <class Args>
VoiceAnswer run_voice_with(async::Runtime& runtime, std::shared_ptr<VoiceService> service, Args args,
                           VoiceCommandWith<Args> command) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  auto pending = command(runtime, std::move(service), std::move(args));
  auto outcome = co_await std::move(pending);
  co_return outcome;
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

  const auto plain = [this, service](const char* name, VoiceCommand command) {
    table_.add_async(name, shell::async_command([this, service, command] { return run_voice(runtime_, service(), command); }));
  };
  const auto with = [this, service]<class Args>(const char* name, VoiceCommandWith<Args> command) {
    table_.add_async(name, async_command_with<Args>([this, service, command](Args args) {
                       return run_voice_with<Args>(runtime_, service(), std::move(args), command);
                     }));
  };
  plain("voice_status", &voice::voice_status);
  with("voice_calibrate", &voice::voice_calibrate);
  with("voice_benchmark", &voice::voice_benchmark);
  plain("voice_benchmark_cancel", &voice::voice_benchmark_cancel);
  plain("voice_benchmark_last", &voice::voice_benchmark_last);
  with("voice_simulate_chat", &voice::voice_simulate_chat);
  plain("voice_simulate_status", &voice::voice_simulate_status);
  plain("voice_simulate_stop", &voice::voice_simulate_stop);
  table_.add_async("voice_devices", shell::async_command([this, service] {
                     return run_voice_with<voice::DeviceLists>(runtime_, service(), voice::system_device_lists(),
                                                               &voice::voice_devices);
                   }));
  table_.add_async("voice_input_devices", shell::async_command([this] {
                     voice::AudioDeviceList list = voice::system_device_lists().inputs;
                     return voice::run_device_list_job(runtime_, std::move(list));
                   }));
  table_.add_async("voice_output_devices", shell::async_command([this] {
                     voice::AudioDeviceList list = voice::system_device_lists().outputs;
                     return voice::run_device_list_job(runtime_, std::move(list));
                   }));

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
