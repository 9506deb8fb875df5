// main/agent_voice_commands.cpp - the voice commands, over the voice service in the managed state.
//
// The service is registered by the "voice" step; a command that runs before it answers
// "COMMON_INTERNAL". The action commands only hand a request to the pipeline, so they answer on
// their own task; the others run their work on the blocking pool. The two audio device lists
// need no service: they are routed without state.
#include <exception>
#include <memory>
#include <utility>

#include "main/agent.hpp"
#include "qv/json/strict_reader.hpp"
#include "shell/command_handlers.hpp"
#include "voice/commands/actions.hpp"
#include "voice/commands/benchmark.hpp"
#include "voice/commands/calibration.hpp"
#include "voice/commands/credits.hpp"
#include "voice/commands/devices.hpp"
#include "voice/commands/live_profile.hpp"
#include "voice/commands/reader.hpp"
#include "voice/commands/simulation.hpp"
#include "voice/commands/speed.hpp"
#include "voice/commands/status.hpp"
#include "voice/service.hpp"

namespace qv::app::main {
namespace {

using voice::CommandResult;
using voice::VoiceService;

// Calls `run` directly in the coroutine, with no pool in between, so an action that blocked would
// hold up the thread it runs on. The arguments live in the coroutine's frame, which keeps the
// reference given to `run` valid.
template <class Args, class Run>
boost::asio::awaitable<CommandResult<json::Value>> action_command(std::shared_ptr<VoiceService> service, Args args,
                                                                  Run run) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  co_return run(*service, args);
}

using VoiceAnswer = boost::asio::awaitable<CommandResult<json::OrderedValue>>;
using VoiceCommand = VoiceAnswer (*)(async::Runtime&, std::shared_ptr<VoiceService>);
// Commands of this shape take the service and arguments by value, so each owns what it needs
// across its own suspensions.
template <class Args>
using VoiceCommandWith = VoiceAnswer (*)(async::Runtime&, std::shared_ptr<VoiceService>, Args);

// Makes the null test once for the commands registered with `plain`, so they are not started with
// an empty service. The command's answer, error or value, is passed on unchanged.
VoiceAnswer run_voice(async::Runtime& runtime, std::shared_ptr<VoiceService> service, VoiceCommand command) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = command(runtime, std::move(service));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// The counterpart of `run_voice` for commands with arguments, which are moved into the command
// after the service test.
template <class Args>
VoiceAnswer run_voice_with(async::Runtime& runtime, std::shared_ptr<VoiceService> service, Args args,
                           VoiceCommandWith<Args> command) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  auto pending = command(runtime, std::move(service), std::move(args));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// Returns a whole result, not a bare error, so it serves both as a coroutine's answer and as the
// value given to `shell::answer`.
CommandResult<json::OrderedValue> internal_error() {
  return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
}

// One path for speed and volume: `knob` says which setting `value` belongs to. The value is passed
// on as decoded, with no range test at this level.
VoiceAnswer run_knob(async::Runtime& runtime, std::shared_ptr<VoiceService> service,
                     std::shared_ptr<shell::AppState> state, voice::ReaderKnob knob, double value) {
  if (!service || !state) co_return internal_error();
  // Only the repository is passed on. The `state` parameter stays in this frame, which keeps the
  // application state alive until the awaited work is done.
  auto pending = voice::voice_reader_knob_set(runtime, std::move(service), state->settings_repository, knob, value);
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

VoiceAnswer run_reader_control(async::Runtime& runtime, std::shared_ptr<VoiceService> service,
                               voice::ReaderControl control) {
  if (!service) co_return internal_error();
  auto pending = voice::voice_reader_control(runtime, std::move(service), control);
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// Reads the service in place without the pool, which is why it takes no runtime.
VoiceAnswer run_reader_get(std::shared_ptr<VoiceService> service) {
  if (!service) co_return internal_error();
  co_return voice::voice_reader_get(*service);
}

// The settings are read a second time from the call's own text, where a key given twice is seen
// (the shell's decoding reads a parsed value, which keeps only one of them).
boost::asio::awaitable<void> run_reader_set(async::Runtime& runtime, std::shared_ptr<VoiceService> service,
                                            std::shared_ptr<shell::AppState> state, qv::shell::CommandCall call) {
  // The first decoding serves only as a test, and its value is dropped. It makes arguments of the
  // wrong shape fail with the shell's usual decoding error.
  if (auto decoded = shell::decode_args<voice::ReaderSetArgs>(call); !decoded) {
    call.reject(std::move(decoded.error()));
    co_return;
  }
  // For example, a key given twice can pass the test above, since one valid value remains, and is
  // then refused here. The values used below come from this second reading.
  auto args = json::read_text<voice::ReaderSetArgs>(call.args_json());
  if (!args) {
    call.reject(shell::invalid_args_json(call.name(), "settings", args.error().message));
    co_return;
  }
  // Tested after both readings, so faulty arguments are reported as such even when the service is
  // absent.
  if (!service || !state) {
    shell::answer(call, internal_error());
    co_return;
  }
  // Holds a copy of the message, because the exception's own text is gone once the handler ends.
  std::string failure;
  // This coroutine answers the call itself, so an exception from the work has to become a
  // rejection here or the caller would be left without that answer.
  try {
    auto pending = voice::voice_reader_set(runtime, std::move(service), state->settings_repository, std::move(*args));
    auto outcome = co_await std::move(pending);
    shell::answer(call, outcome);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Reached only after a caught exception, since the successful path returns inside the try block.
  call.reject(shell::internal_error_json(call.name(), failure));
}

}  // namespace

void Agent::register_voice_commands() {
  using shell::async_command_with;
  const auto service = [this] { return managed_.get<VoiceService>(); };
  // `Args` appears in both the tag and the function pointer, so the two must agree: pairing
  // `ActionPlayArgs` with a function that takes another type does not compile.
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

  // For commands that need no arguments. The service is looked up inside the handler, so each call
  // sees the one registered at that time.
  const auto plain = [this, service](const char* name, VoiceCommand command) {
    table_.add_async(name, shell::async_command([this, service, command] { return run_voice(runtime_, service(), command); }));
  };
  // No tag is needed here, as `Args` is deduced from the command's own signature;
  // `voice_calibrate`, for instance, fixes its argument type by itself.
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
  // The system's device lists take the place of decoded arguments. As this goes through
  // `run_voice_with`, it needs the service, unlike the two commands below.
  table_.add_async("voice_devices", shell::async_command([this, service] {
                     return run_voice_with<voice::DeviceLists>(runtime_, service(), voice::system_device_lists(),
                                                               &voice::voice_devices);
                   }));
  // Captures no service lookup, so it answers from the system's input list even before the voice
  // step has run.
  table_.add_async("voice_input_devices", shell::async_command([this] {
                     voice::AudioDeviceList list = voice::system_device_lists().inputs;
                     return voice::run_device_list_job(runtime_, std::move(list));
                   }));
  table_.add_async("voice_output_devices", shell::async_command([this] {
                     voice::AudioDeviceList list = voice::system_device_lists().outputs;
                     return voice::run_device_list_job(runtime_, std::move(list));
                   }));

  table_.add_async("voice_speed_set", async_command_with<voice::SpeedArgs>([this, service](voice::SpeedArgs args) {
                     return run_knob(runtime_, service(), state(), voice::ReaderKnob::Speed, args.speed);
                   }));
  table_.add_async("voice_volume_set", async_command_with<voice::VolumeArgs>([this, service](voice::VolumeArgs args) {
                     return run_knob(runtime_, service(), state(), voice::ReaderKnob::Volume, args.volume);
                   }));
  with("voice_say", &voice::voice_say);
  // The four commands differ only in the `ReaderControl` value stored in the handler, so a new
  // control needs just one more line here.
  const auto control = [this, service](const char* name, voice::ReaderControl which) {
    table_.add_async(name, shell::async_command([this, service, which] {
                       return run_reader_control(runtime_, service(), which);
                     }));
  };
  control("voice_reader_pause", voice::ReaderControl::Pause);
  control("voice_reader_resume", voice::ReaderControl::Resume);
  control("voice_skip", voice::ReaderControl::Skip);
  control("voice_queue_clear", voice::ReaderControl::Clear);
  table_.add_async("voice_reader_get", shell::async_command([service] { return run_reader_get(service()); }));
  // Registered without the decoding wrapper, because `run_reader_set` needs the call's original
  // text and answers the call itself. The call is moved in, so the coroutine owns it.
  table_.add_async("voice_reader_set", [this, service](qv::shell::CommandCall call) {
    return run_reader_set(runtime_, service(), state(), std::move(call));
  });

  table_.add_async("voice_live_profile_apply",
                   async_command_with<voice::LiveProfileApplyArgs>([this, service](voice::LiveProfileApplyArgs args) {
                     // A coroutine lambda called on the spot. It captures nothing and takes what
                     // it needs as parameters, because parameters are kept in the coroutine's
                     // frame, while captures would vanish with the temporary lambda at the first
                     // suspension.
                     return [](async::Runtime& runtime, std::shared_ptr<VoiceService> voice_service,
                               voice::LiveProfileApplyArgs decoded)
                                -> boost::asio::awaitable<CommandResult<json::OrderedValue>> {
                       if (!voice_service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
                       // Stays empty when the call names no profile, and the empty value is still
                       // passed to `apply_live_profile`, so that case is decided there.
                       std::optional<voice::LiveProfileVoice> profile;
                       if (decoded.profile) profile = voice::live_profile_voice_of(*decoded.profile);
                       // Named first: GCC 12 mishandles temporaries in an awaited expression.
                       auto pending = voice::with_service_blocking(
                           runtime, std::move(voice_service),
                           [profile = std::move(profile)](std::shared_ptr<VoiceService>& s) mutable {
                             // The profile is moved out of the job, hence the `mutable` above; the
                             // job is fit for a single run.
                             return voice::apply_live_profile(*s, std::move(profile));
                           });
                       auto outcome = co_await std::move(pending);
                       co_return outcome;
                     }(runtime_, service(), std::move(args));
                   }));
  plain("voice_credits", &voice::voice_credits);
}

}  // namespace qv::app::main
