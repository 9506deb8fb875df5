// updates/services/updater.cpp - the update start-up.
#include "updates/services/updater.hpp"

#include "qv/async/block_on.hpp"
#include "updates/repositories/files.hpp"
#include "updates/services/check_flow.hpp"
#include "updates/services/downloader.hpp"
#include "updates/services/notice_flow.hpp"
#include "updates/services/policy.hpp"
#include "updates/services/policy_http.hpp"
#include "updates/services/probe.hpp"
#include "updates/services/release_check.hpp"
#include "updates/services/scheduler.hpp"
#include "updates/services/shell_backend.hpp"
#include "updates/services/signals.hpp"
#include "updates/services/small_get.hpp"
#include "updates/services/transport.hpp"

namespace qv::app::updates {
namespace {

// Builds the update service from its parts and carries out its start-up work before the caller
// gets it. The settings are loaded first, because the downloader and the service share one
// settings cell. The HTTP clients follow, and a client that cannot be made ends the construction
// with its error text before a service exists. The start-up coroutine then runs its database and
// file steps one after another and leaves the long-running loops spawned, each holding its own
// share of the service. Outside listeners are attached last, to a service that has finished these
// steps.
boost::asio::awaitable<void> startup_task(std::shared_ptr<UpdateService> service, bool poll_policy) {
  // Spawned, not awaited, so the watcher runs beside the steps below instead of holding them up.
  service->runtime.spawn(live_end_watcher(service), "updates.live_end");
  // An Asio awaitable starts when it is awaited and can only be moved, hence the named local and
  // the move. The banner step therefore begins after the version step has ended.
  auto recording = record_run_version(*service);
  co_await std::move(recording);
  auto restoring = restore_banner(*service);
  co_await std::move(restoring);
  // Deleting files blocks, so it goes through run_blocking. The folder and the running version are
  // copied into the lambda, which keeps no reference into the service.
  auto blocking = service->runtime.run_blocking([folder = service->downloader->config().folder, running = service->running] {
    clean_installers(folder, running);
  });
  co_await std::move(blocking);
  // Spawned after the clean-up has ended, so a check made by the scheduler cannot start a download
  // into the folder while it is being cleaned.
  service->runtime.spawn(run_scheduler(service, service->clock.mono_ms()), "updates.scheduler");
  if (poll_policy) service->runtime.spawn(run_policy_poll(service), "updates.policy_poll");
}

}  // namespace

// Walks down one level at a time and gives the same error text wherever the path breaks:
// {"updater":{"pubkey":5}} fails just like an empty object. An empty string is still text and is
// returned as a success.
std::expected<std::string, std::string> public_key_of(const json::Value& plugins) {
  const std::string missing = "falta la clave plugins.updater.pubkey de la configuración";
  if (!plugins.is_object()) return std::unexpected(missing);
  const auto updater = plugins.find("updater");
  // The end test has to come first, since the iterator may not be dereferenced when the key is
  // absent.
  if (updater == plugins.end() || !updater->is_object()) return std::unexpected(missing);
  const auto key = updater->find("pubkey");
  if (key == updater->end() || !key->is_string()) return std::unexpected(missing);
  return key->get<std::string>();
}

std::expected<std::shared_ptr<UpdateService>, std::string> updates_init(UpdatesInit init) {
  UpdateSettingsRepository repository(init.db);
  // The table must exist before the load below can read from it.
  auto created = async::block_on(init.runtime, repository.ensure_table());
  if (!created) return std::unexpected(created.error());
  auto loaded = async::block_on(init.runtime, repository.load());
  if (!loaded) return std::unexpected(loaded.error());
  // One cell serves both the downloader and the service, so a change made through either is seen
  // by the other. The loaded settings are copied here, as the service's constructor needs them
  // again.
  auto cell = std::make_shared<SettingsCell>(*loaded, repository);

  auto download_pool = make_download_pool(init.current_version);
  if (!download_pool) return std::unexpected(download_pool.error());
  DownloaderConfig config;
  // The start-up clean-up reads this folder back from the downloader's configuration, so both work
  // on the same place.
  config.folder = init.data_dir / "updates";
  config.public_key = init.public_key;
  config.loopback_http_allowed = init.loopback_cloud;
  auto downloader = std::make_shared<Downloader>(
      std::move(config), std::make_shared<PoolTransport>(std::move(*download_pool)), cell, init.runtime, init.clock);

  auto release_pool = cloud_client(init.current_version);
  if (!release_pool) return std::unexpected(release_pool.error());
  // A version text that is not a triple does not fail the start-up: the check receives a default
  // Version, while the endpoint path is still built from the text as given.
  const updates_core::Version running = updates_core::parse_triple(init.current_version).value_or(updates_core::Version{});
  auto check = std::make_shared<ReleaseEndpointCheck>(
      init.runtime, std::move(*release_pool), init.cloud_base_url + release_endpoint_path(init.current_version), running);
  // Capture and installation are moved out of init here and must not be read from it afterwards;
  // the version text is copied because later parts need it too.
  auto backend = std::make_shared<ShellUpdaterBackend>(
      init.runtime, ShellBackendParts{std::move(check), std::move(init.capture), std::move(init.installation),
                                      init.current_version});
  auto policy_pool = cloud_client(init.current_version);
  if (!policy_pool) return std::unexpected(policy_pool.error());
  auto policy = std::make_shared<HttpPolicySource>(init.runtime, std::move(*policy_pool),
                                                   init.cloud_base_url + std::string(kPolicyPath));
  auto probe_pool = cloud_client(init.current_version);
  if (!probe_pool) return std::unexpected(probe_pool.error());
  auto probe = std::make_shared<ManifestProbe>(init.runtime, std::move(*probe_pool),
                                               init.cloud_base_url + std::string(kLatestManifestPath));

  UpdateParts parts;
  parts.current_version = init.current_version;
  parts.backend = std::move(backend);
  parts.probe = std::move(probe);
  parts.downloader = std::move(downloader);
  parts.flags = std::move(init.flags);
  parts.policy = std::move(policy);
  parts.cell = cell;
  parts.live = init.live;
  parts.emitter = std::make_shared<UiStateEmitter>(std::move(init.events));
  parts.jitter_seed = init.jitter_seed;
  auto service = std::make_shared<UpdateService>(std::move(parts), init.runtime, init.clock, *loaded);
  // Returns once the start-up steps are done; the spawned loops go on running after it.
  async::block_on(init.runtime, startup_task(service, init.policy_poll));
  // Both receivers are optional, and a missing one is skipped without an error.
  if (init.api) init.api->set_update_required_listener(update_required_listener(service));
  if (init.release_sinks) init.release_sinks->set(std::make_shared<ReleaseSignalListener>(service));
  return service;
}

}  // namespace qv::app::updates
