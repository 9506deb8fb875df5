// main/agent_voice_catalog_commands.cpp - the voice commands of presets, previews, models and
// languages, the catalogue, the voice choice, the moderation preview and the test text.
//
// Each runs its work once on the blocking pool over the voice service of the managed state (a
// command that runs before the "voice" step registered it answers "COMMON_INTERNAL"); the test
// text answers at once. Texts are checked before any blocking work. A download that succeeded
// runs the automatic quality step before it answers; a voice choice stores the voice settings
// after its blocking work.
#include <memory>
#include <string>
#include <utility>

#include "main/agent.hpp"
#include "platform/clock.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/voice_engine/hardware_probe.hpp"
#include "shell/command_handlers.hpp"
#include "voice/catalog_state.hpp"
#include "voice/commands/command_layer.hpp"
#include "voice/commands/models.hpp"
#include "voice/commands/moderation.hpp"
#include "voice/commands/preset_preview.hpp"
#include "voice/commands/presets.hpp"
#include "voice/commands/voices.hpp"
#include "voice/quality.hpp"
#include "voice/service.hpp"
#include "voice/settings.hpp"

namespace qv::app::main {
namespace {

using voice::CommandResult;
using voice::RuntimeHandle;
using voice::VoiceService;
using Answer = boost::asio::awaitable<CommandResult<json::OrderedValue>>;

platform::CommandError internal() { return platform::CommandError::from_code("COMMON_INTERNAL"); }

// A coroutine that takes the service and job by value, so its frame owns both while it is
// suspended. The runtime is held by reference and must outlive the call. An empty service is
// answered before anything is queued on the blocking pool.
template <class Job>
Answer service_job(async::Runtime& runtime, std::shared_ptr<VoiceService> service, Job job) {
  if (!service) co_return std::unexpected(internal());
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = voice::with_service_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// Differs from `service_job` in what the job receives: a `RuntimeHandle` instead of the service
// pointer. Only the service pointer is tested here; getting from the service to its runtime is
// left to `with_runtime_blocking`.
template <class Job>
Answer runtime_job(async::Runtime& runtime, std::shared_ptr<VoiceService> service, Job job) {
  if (!service) co_return std::unexpected(internal());
  auto pending = voice::with_runtime_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// Runs in two stages: the download on the blocking pool, then the quality step, which is awaited
// before the answer goes out. The caller therefore waits for both, but the answer holds the
// download's result alone.
Answer download(async::Runtime& runtime, std::shared_ptr<VoiceService> service,
                std::shared_ptr<shell::AppState> state, voice::LanguageDownloadArgs args) {
  // The state is needed only by the second stage, yet it is tested here so that a download does
  // not start when that stage could not follow.
  if (!service || !state) co_return std::unexpected(internal());
  auto job = [args](RuntimeHandle& running) { return voice::voice_language_download(*running, args); };
  // The service is copied into this call, not moved, because the tuning below still needs it.
  auto pending = voice::with_runtime_blocking(runtime, service, std::move(job));
  auto outcome = co_await std::move(pending);
  // A failed download leaves here with its own error, so the quality step does not run after it.
  if (!outcome) co_return outcome;
  // The hardware probe is passed as a callable, so building the tuning probes nothing by itself.
  voice::QualityTuning tuning{service, [] { return voice_engine::probe_hardware(); }, state->events};
  // The step's result is dropped on purpose below: whatever it returns, the command still answers
  // with the successful download.
  auto step = voice::run_quality_auto(std::move(tuning), state->settings_repository, runtime);
  (void)co_await std::move(step);
  co_return outcome;
}

// The order is check, change, save: bad arguments cost no pool work, and the settings are saved
// only after the service has accepted the voice. Missing state is reported before the arguments
// are checked, the reverse of `checked_service_job`.
Answer set_active(async::Runtime& runtime, std::shared_ptr<VoiceService> service,
                  std::shared_ptr<shell::AppState> state, voice::SetActiveArgs args) {
  if (!service || !state) co_return std::unexpected(internal());
  if (auto checked = voice::check_set_active(args); !checked) {
    co_return std::unexpected(voice::command_error_from_voice(checked.error()));
  }
  // The return type is written out because the two returns differ: one gives an error wrapper, the
  // other a JSON value. The preferences become JSON inside the job, so the later save does not
  // alter the answer.
  auto job = [args](std::shared_ptr<VoiceService>& voice) -> std::expected<json::Value, voice_core::VoiceError> {
    auto prefs = voice::voice_set_active(*voice, args);
    if (!prefs) return std::unexpected(prefs.error());
    return voice::voice_prefs_value(*prefs);
  };
  // The service is copied here because its settings are read again once the job is done.
  auto pending = voice::with_service_blocking(runtime, service, std::move(job));
  auto outcome = co_await std::move(pending);
  if (!outcome) co_return outcome;
  // The settings are read after the job has ended, so they include the new choice; reading them
  // earlier would store the old one.
  auto saving = voice::store_voice_settings(state->settings_repository, service->settings());
  auto saved = co_await std::move(saving);
  // A failed save replaces the job's answer with the storage error. Nothing at this point reverses
  // the change the job has already made in the service.
  if (!saved) co_return std::unexpected(platform::command_error_from_platform(std::move(saved.error())));
  co_return outcome;
}

// Turns the arguments into a checked value first, then gives `run` the service, the arguments and
// that value. Since the check comes before `service_job` tests the pointer, a bad text sent while
// no service exists gets the voice error, not "COMMON_INTERNAL".
template <class Args, class Check, class Run>
Answer checked_service_job(async::Runtime& runtime, std::shared_ptr<VoiceService> service, Args args, Check check,
                           Run run) {
  auto checked = check(args);
  if (!checked) co_return std::unexpected(voice::command_error_from_voice(checked.error()));
  // The job owns the checked value and the arguments, since it runs on another thread after this
  // scope has moved on. The lambda is not mutable, so `run` sees both as const and a by-value
  // parameter receives a copy.
  auto job = [checked = std::move(*checked), args = std::move(args), run](std::shared_ptr<VoiceService>& voice) {
    return run(*voice, args, checked);
  };
  auto pending = service_job(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace

// Sets up the lookups and two registration helpers, then adds the commands. Those that need the
// application state, a checked text or no arguments are written out, because the helpers cover
// only a service or runtime job with decoded arguments.
void Agent::register_voice_catalog_commands() {
  using shell::async_command;
  using shell::async_command_with;
  // Both lookups run anew for each command, so a service registered after this method is still
  // found.
  const auto service = [this] { return managed_.get<VoiceService>(); };
  const auto state = [this] { return managed_.get<shell::AppState>(); };
  // A blocking job over the service, `run(VoiceService&, const Args&)`.
  const auto on_service = [this, service]<class Args, class Run>(const char* name, std::type_identity<Args>, Run run) {
    table_.add_async(name, async_command_with<Args>([this, service, run](Args args) {
                       std::shared_ptr<VoiceService> voice_service = service();
                       // The job takes over the decoded arguments, and `run` gets a const
                       // reference into the job, which is valid for as long as the job runs.
                       auto job = [run, args = std::move(args)](std::shared_ptr<VoiceService>& voice) {
                         return run(*voice, args);
                       };
                       return service_job(runtime_, std::move(voice_service), std::move(job));
                     }));
  };
  // A blocking job over the running runtime, `run(const VoiceRuntime&, const Args&)`.
  const auto on_runtime = [this, service]<class Args, class Run>(const char* name, std::type_identity<Args>, Run run) {
    // Same path as `on_service`, but through `runtime_job`, so `run` is given the dereferenced
    // runtime handle and not the service.
    table_.add_async(name, async_command_with<Args>([this, service, run](Args args) {
                       std::shared_ptr<VoiceService> voice_service = service();
                       auto job = [run, args = std::move(args)](RuntimeHandle& running) { return run(*running, args); };
                       return runtime_job(runtime_, std::move(voice_service), std::move(job));
                     }));
  };

  table_.add_async("voice_presets_list", async_command([this, service] {
                     std::shared_ptr<VoiceService> voice_service = service();
                     auto job = [](std::shared_ptr<VoiceService>& voice) { return voice::voice_presets_list(*voice); };
                     return service_job(runtime_, std::move(voice_service), std::move(job));
                   }));
  // For example, "voice_preset_save" decodes a `PresetSaveArgs`, looks up the service, wraps both
  // in a job and answers with what `voice_preset_save` returned on the pool.
  on_service("voice_preset_template", std::type_identity<voice::PresetTemplateArgs>{}, &voice::voice_preset_template);
  on_service("voice_preset_save", std::type_identity<voice::PresetSaveArgs>{}, &voice::voice_preset_save);
  on_service("voice_preset_delete", std::type_identity<voice::PresetIdArgs>{}, &voice::voice_preset_delete);
  on_service("voice_preset_activate", std::type_identity<voice::PresetActivateArgs>{}, &voice::voice_preset_activate);
  table_.add_async("voice_preset_preview",
                   async_command_with<voice::PresetPreviewArgs>([this, service](voice::PresetPreviewArgs args) {
                     // Named first: GCC 12 mishandles temporaries in a coroutine call's arguments.
                     std::shared_ptr<VoiceService> voice_service = service();
                     // An adapter: `checked_service_job` passes three values, but the preview
                     // needs only the service and the checked request. The request arrives as this
                     // lambda's own copy, so moving it on is harmless to the job.
                     auto run = [](VoiceService& voice, const voice::PresetPreviewArgs&, voice::PreviewRequest request) {
                       return voice::voice_preset_preview(voice, std::move(request));
                     };
                     return checked_service_job(runtime_, std::move(voice_service), std::move(args),
                                                &voice::preset_preview_request, std::move(run));
                   }));

  // Needs the state as well as the service, so it goes to `download` and not through `on_runtime`.
  const auto download_command = [this, service, state](voice::LanguageDownloadArgs args) {
    std::shared_ptr<VoiceService> voice_service = service();
    std::shared_ptr<shell::AppState> app_state = state();
    return download(runtime_, std::move(voice_service), std::move(app_state), std::move(args));
  };
  // Both names share one handler and one argument type, so a change to `download` affects the two
  // commands alike.
  table_.add_async("voice_models_download", async_command_with<voice::LanguageDownloadArgs>(download_command));
  table_.add_async("voice_language_download", async_command_with<voice::LanguageDownloadArgs>(download_command));
  table_.add_async("voice_models_status", async_command([this, service] {
                     std::shared_ptr<VoiceService> voice_service = service();
                     auto job = [](RuntimeHandle& running) { return voice::voice_models_status(*running); };
                     return runtime_job(runtime_, std::move(voice_service), std::move(job));
                   }));
  table_.add_async("voice_languages", async_command([this, service] {
                     std::shared_ptr<VoiceService> voice_service = service();
                     auto job = [](RuntimeHandle& running) { return voice::voice_languages(*running); };
                     return runtime_job(runtime_, std::move(voice_service), std::move(job));
                   }));
  // Cancelling takes the same route as deleting, so it also needs a pool thread before it takes
  // effect.
  on_runtime("voice_language_delete", std::type_identity<voice::LanguageArgs>{}, &voice::voice_language_delete);
  on_runtime("voice_language_cancel", std::type_identity<voice::LanguageArgs>{}, &voice::voice_language_cancel);
  table_.add_async("voice_catalog_refresh", async_command([this, service] {
                     std::shared_ptr<VoiceService> voice_service = service();
                     // The explicit return type lets the error and the converted outcome leave the
                     // same lambda.
                     auto job = [](std::shared_ptr<VoiceService>& voice)
                         -> std::expected<json::OrderedValue, voice_core::VoiceError> {
                       auto outcome = voice->refresh_catalog();
                       if (!outcome) return std::unexpected(outcome.error());
                       return voice::refresh_outcome_value(*outcome);
                     };
                     return service_job(runtime_, std::move(voice_service), std::move(job));
                   }));

  on_runtime("voice_voices_list", std::type_identity<voice::VoicesListArgs>{}, &voice::voice_voices_list);
  // Kept out of `on_service` because the choice must also be saved, which needs the application
  // state's repository.
  table_.add_async("voice_set_active",
                   async_command_with<voice::SetActiveArgs>([this, service, state](voice::SetActiveArgs args) {
                     std::shared_ptr<VoiceService> voice_service = service();
                     std::shared_ptr<shell::AppState> app_state = state();
                     return set_active(runtime_, std::move(voice_service), std::move(app_state), std::move(args));
                   }));
  // `voice_preview_text` is the check and its result becomes the third argument of
  // `voice_preview`; the signatures fit, so no adapter is needed here.
  table_.add_async("voice_preview", async_command_with<voice::VoicePreviewArgs>([this, service](voice::VoicePreviewArgs args) {
                     std::shared_ptr<VoiceService> voice_service = service();
                     return checked_service_job(runtime_, std::move(voice_service), std::move(args),
                                                &voice::voice_preview_text, &voice::voice_preview);
                   }));

  on_service("voice_moderation_preview", std::type_identity<voice::ModerationPreviewArgs>{},
             &voice::voice_moderation_preview);
  // Captures nothing, so it works before any service is registered. The current time is passed in
  // as a value, which leaves the text function without a clock of its own to read.
  table_.add_sync("voice_test_text",
                  shell::sync_command_with<voice::TestTextArgs>(
                      [](const voice::TestTextArgs& args) -> CommandResult<json::Value> {
                        return json::Value(voice::voice_test_text(args, static_cast<std::uint64_t>(platform::now_ms())));
                      }));
}

}  // namespace qv::app::main
