// voice/commands/credits.cpp - the credits of the catalogue in force, with or without a runtime.
#include "voice/commands/credits.hpp"

#include "qv/voice_core/catalog_validation.hpp"
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"
#include "qv/voice_runtime/catalog/catalog_store.hpp"
#include "shell/config/app_version.hpp"
#include "voice/credits.hpp"

namespace qv::app::voice {
namespace {

// Builds the credits JSON from a single catalogue handle on the blocking pool. catalog_in_force
// asks the service for a running runtime first and snapshots its catalogue; with none, it loads
// the cache from the service's data directory under the default policy and this app version.
// voice_credits passes that work to with_service_blocking, awaits it and returns its outcome
// unchanged.
voice_runtime::CatalogHandle catalog_in_force(const VoiceService& service) {
  if (const RuntimeHandle running = service.runtime()) return voice_runtime::catalog_snapshot(*running->catalog());
  return voice_runtime::load_catalog_cache(service.data_dir(), voice_core::default_catalog_policy(),
                                          shell_config::app_version())
      .catalog;
}

}  // namespace

boost::asio::awaitable<CommandResult<json::OrderedValue>> voice_credits(async::Runtime& runtime,
                                                                        std::shared_ptr<VoiceService> service) {
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto job = [](std::shared_ptr<VoiceService>& voice_service)
      -> std::expected<json::OrderedValue, voice_core::VoiceError> {
    return build_voice_credits(*catalog_in_force(*voice_service));
  };
  // The service pointer is moved away here, so the job must use the reference it is given, not
  // this parameter.
  auto pending = with_service_blocking(runtime, std::move(service), std::move(job));
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::voice
