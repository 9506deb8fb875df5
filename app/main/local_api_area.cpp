// main/local_api_area.cpp - the local API built over the agent's services and started.
#include "main/local_api_area.hpp"

#include <utility>

#include "auth/auth_service.hpp"
#include "capture/service/capture_service.hpp"
#include "control/services/control_service.hpp"
#include "local_api/capture_link.hpp"
#include "local_api/control_links.hpp"
#include "local_api/status_object.hpp"
#include "local_api/ui_emitter.hpp"
#include "main/control_area.hpp"
#include "platform/ui_language.hpp"
#include "preferences/preferences_service.hpp"
#include "qv/async/block_on.hpp"

namespace qv::app::main {
namespace {

// Builds the local API from the services the start-up scope holds, spawns its server and link
// tasks on the runtime, and last hands the API to the settings' port listener. The stored port and
// language are read first, because the API's parts need them. The links work on the one state
// object the API owns, which is also registered for later steps. A missing capture service or
// missing server channels only leave out the links they would feed, while a missing listener,
// control service or auth service stops the step with a text.
boost::asio::awaitable<void> capture_link_task(tiktok_capture::CaptureBus bus, local_api::CaptureLinkParts parts) {
  // Subscribing has to be awaited, which the plain function `start` cannot do, so the task takes
  // the bus by value and subscribes as its first step.
  tiktok_capture::CaptureBus::Receiver receiver = co_await bus.subscribe();
  co_await local_api::run_capture_link(std::move(receiver), std::move(parts));
}

struct StartValues {
  // Stays in force when there is no settings service or the stored port cannot be read.
  std::uint16_t port = local_api::kDefaultLocalApiPort;
  std::string language;
};

boost::asio::awaitable<StartValues> read_start_values(std::shared_ptr<settings::SettingsService> settings,
                                                      std::shared_ptr<preferences::PreferencesService> preferences) {
  StartValues values;
  // Each service may be null and each read may fail on its own, and the default then stays. With
  // an unreadable port and the language "es", the result is the default port with "es", and no
  // error reaches the caller.
  if (settings) {
    auto port = co_await settings->local_api_port();
    if (port) values.port = *port;
  }
  if (preferences) {
    auto effective = co_await preferences->get();
    if (effective) values.language = effective->language;
  }
  co_return values;
}

}  // namespace

void LocalApiListener::fill(std::shared_ptr<local_api::LocalApi> api) {
  std::lock_guard lock(mutex_);
  api_ = std::move(api);
}

boost::asio::awaitable<std::expected<void, settings::SettingsError>> LocalApiListener::restart(std::uint16_t port) {
  // Checked before the server is touched, so a port out of range leaves a running server as it is.
  if (!settings::is_local_port(port)) co_return std::unexpected(settings::SettingsError::out_of_range());
  std::shared_ptr<local_api::LocalApi> api;
  {
    // The lock covers only the copy of the pointer. Held across the `co_await` below, it would
    // block other callers for the whole restart and might be released on another thread. The copy
    // also keeps the API alive until the restart ends.
    std::lock_guard lock(mutex_);
    api = api_;
  }
  // With no API filled in, the answer comes from a trial bind. It tells whether the port can be
  // taken at this moment and changes nothing else here.
  if (!api) {
    if (!settings::bind_test(port)) co_return std::unexpected(settings::SettingsError::in_use());
    co_return std::expected<void, settings::SettingsError>{};
  }
  auto restarted = co_await api->restart_server(port);
  // Whatever made the restart fail, the settings see the one "in use" error.
  if (!restarted) co_return std::unexpected(settings::SettingsError::in_use());
  co_return std::expected<void, settings::SettingsError>{};
}

std::expected<void, std::string> LocalApiArea::start(StartupScope& scope) {
  // The slot is typed as the settings' interface, and `fill` exists only on this class. An empty
  // slot and one holding another type both give null here.
  const auto listener = std::dynamic_pointer_cast<LocalApiListener>(scope.local_api_listener);
  if (!listener) return std::unexpected(std::string("sin hueco para el servidor local"));
  const auto control = scope.managed.get<control::ControlService>();
  const auto auth = scope.managed.get<auth::AuthService>();
  if (!control || !auth) return std::unexpected(std::string("sin canal de control"));
  const std::shared_ptr<shell::AppState> state = scope.state;
  const std::shared_ptr<capture::CaptureService> capture = scope.managed.get<capture::CaptureService>();

  // Blocks the start-up thread until both reads are done, since the port and the language go into
  // the parts built below.
  StartValues values = async::block_on(
      scope.runtime, read_start_values(state->settings, scope.managed.get<preferences::PreferencesService>()));
  // An aliasing pointer with an empty owner: it points at the scope's clock but counts no
  // references and deletes nothing. The clock therefore has to outlive everything that receives
  // this pointer.
  const std::shared_ptr<async::Clock> parts_clock(std::shared_ptr<void>(), &scope.clock);
  local_api::LocalApiParts parts{
      .runtime = &scope.runtime,
      .clock = parts_clock,
      .database = state->db,
      .current_user_id = [tokens = auth->tokens]() -> std::optional<std::string> {
        // The session state is kept in a local because `summary()` answers a pointer, and the user
        // id is copied out before that local goes away.
        const auth::SessionState session = tokens.session_state();
        if (const auth::SessionSummary* summary = session.summary()) return summary->user_id;
        return std::nullopt;
      },
      .tokens = local_api::session_tokens(auth->tokens),
      .api_base_url = state->api.base_url(),
      .agent_version = state->agent_version,
      .registry = control->registry(),
      .config_cache = control->config_cache(),
      .config_sync = control->config_sync(),
      .capture_state = [capture]() -> std::optional<tiktok_capture::CaptureState> {
        // Without a capture service the state is absent, which differs from any state a real
        // service could report.
        if (!capture) return std::nullopt;
        return capture->status().state;
      },
      .control_status = [control] {
        // Takes the name from the control status payload itself, so the local API and that payload
        // use the same word for a status.
        return control::control_status_payload(control->status())["status"].get<std::string>();
      },
      .port = values.port,
      .language = std::move(values.language),
      .overlay_cdn_base_url = overlay_cdn_base_,
  };
  auto built = local_api::LocalApi::create(std::move(parts));
  // Answering success lets start-up go on. The listener stays unfilled, so
  // `LocalApiListener::restart` keeps answering by trial bind.
  if (!built) return {};  // logged "local_api.init_failed"; the agent runs without it
  const std::shared_ptr<local_api::LocalApi> api = *built;
  // Registered apart from the API object because the overlays step looks up the state by its own
  // type.
  scope.managed.manage("LocalApiState", api->state());
  scope.managed.manage("LocalApi", api);
  // Spawned, not awaited: this step can return before the server is listening.
  scope.runtime.spawn(api->start(), "local_api.start");
  if (capture) {
    const tiktok_capture::CaptureBus bus = capture->bus();
    // The runtime and the dispatcher go in as bare addresses. The dispatcher belongs to the API
    // object, so that object must live as long as the link runs.
    const local_api::CaptureLinkParts link{&scope.runtime, control->registry(), api->state(), &api->dispatcher()};
    scope.runtime.spawn(capture_link_task(bus, link), "local_api.capture_link");
  }
  const std::shared_ptr<ServerChannels> channels = scope.managed.get<ServerChannels>();
  // Every task below gets named locals: GCC 12 bit-copies a prvalue argument into the coroutine's
  // frame and then destroys it twice, which released the local API state early at exit.
  if (channels) {
    // The receiver is made before the spawn, so it is already subscribed however late the task
    // first runs.
    auto messages = channels->bus.subscribe();
    local_api::ControlLinkParts control_parts{api->state(), &api->dispatcher(), state->events};
    scope.runtime.spawn(local_api::run_control_link(std::move(messages), std::move(control_parts)),
                        "local_api.control_link");
  }
  local_api::UiEmitterParts emitter{&scope.runtime, parts_clock, state->events,
                                    [local = api->state(), registry = control->registry()] {
                                      // The callback owns its references to the state and the
                                      // registry, as it is called long after this function has
                                      // returned.
                                      return local_api::status_snapshot_value(*local, *registry);
                                    }};
  auto feed = api->state()->ui_feed.subscribe();
  scope.runtime.spawn(local_api::run_ui_emitter(std::move(feed), std::move(emitter)), "local_api.ui_emitter");
  if (channels) {
    auto notices = channels->config_updates.subscribe();
    std::shared_ptr<qv::local_api::LocalApiState> notice_state = api->state();
    scope.runtime.spawn(local_api::run_config_notice_link(std::move(notices), std::move(notice_state)),
                        "local_api.config_notice_link");
  }
  auto owner_changes = control->subscribe_owner_changes();
  local_api::KeyCacheResetParts reset_parts{api->state(), &api->keys(), &scope.runtime};
  scope.runtime.spawn(local_api::run_key_cache_reset_link(std::move(owner_changes), std::move(reset_parts)),
                      "local_api.key_cache_reset_link");
  static_cast<void>(scope.shell.listen("settings:changed", [api](std::string_view payload) {
    api->on_settings_changed(payload);
  }));
  // The harness page follows the UI language the preferences set.
  static_cast<void>(scope.shell.listen("preferences:changed", [state = api->state()](std::string_view) {
    // The event's payload is ignored and the language is read from the platform layer, which must
    // already hold the new one when the event is sent.
    state->set_language(platform::current_ui_language());
  }));
  listener->fill(api);
  return {};
}

}  // namespace qv::app::main
