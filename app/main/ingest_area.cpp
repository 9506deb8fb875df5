// main/ingest_area.cpp - the ingest service over the capture bus, the auth session and the cloud client.
#include "main/ingest_area.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "auth/auth_service.hpp"
#include "capture/service/capture_service.hpp"
#include "ingest/services/api_transport.hpp"
#include "ingest/services/ingest_service.hpp"
#include "ingest/services/notifier.hpp"
#include "ingest/services/scheduler.hpp"
#include "qv/ingest_core/retry_schedule.hpp"

namespace qv::app::main {
namespace {

// The auth service's token manager as ingest's session; every token failure counts as none.
class TokenSession final : public ingest::SessionPort {
 public:
  explicit TokenSession(auth::TokenManager tokens) : tokens_(std::move(tokens)) {}

  auth::SessionState state() const override { return tokens_.session_state(); }
  async::WatchReceiver<auth::SessionState> subscribe() const override { return tokens_.watch_session(); }
  boost::asio::awaitable<std::optional<std::string>> access_token() override {
    auto token = co_await tokens_.access_token();
    if (!token) co_return std::nullopt;
    co_return std::move(*token);
  }
  boost::asio::awaitable<std::optional<std::string>> refresh() override {
    auto token = co_await tokens_.refresh_after_expired();
    if (!token) co_return std::nullopt;
    co_return std::move(*token);
  }

 private:
  // State, watch and tokens all come from this one manager, so ingest sees a single session.
  auth::TokenManager tokens_;
};

}  // namespace

// Both services are looked up before anything is built or spawned. The handle is made first
// because the service, the notifier and the managed state all work from it.
std::expected<void, std::string> ServiceIngest::start(StartupScope& scope) {
  const std::shared_ptr<capture::CaptureService> capture = scope.managed.get<capture::CaptureService>();
  if (!capture) return std::unexpected(std::string("sin servicio de captura"));
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return std::unexpected(std::string("sin servicio de sesión"));
  const std::shared_ptr<shell::AppState> state = scope.state;

  // The clock is stored by address, so it must outlive the handle and the tasks that use it. The
  // signals are held by shared pointer, which lets the holders of the handle wake one another
  // through the same object.
  auto handle = std::make_shared<ingest::IngestHandle>(ingest::IngestHandle{
      state->db, std::make_shared<TokenSession>(auth->tokens), &scope.clock, std::make_shared<ingest::IngestSignals>()});
  // A local reference lets the spawn closure below capture the runtime itself and not `scope`,
  // which is only an argument of this call. The runtime must outlive the service.
  async::Runtime& runtime = scope.runtime;
  auto service = std::make_shared<ingest::IngestService>(ingest::IngestService{
      *handle, capture->bus(), [] { return ingest_core::jitter_unit(); },
      std::make_shared<ingest::ApiBatchTransport>(state->api), state->problems,
      std::make_shared<ingest_core::UuidV7Source>(), std::make_shared<ingest_store::GameSessionTable>(),
      state->agent_version, state->api.base_url(),
      [&runtime](boost::asio::awaitable<void> task, std::string_view name) { runtime.spawn(std::move(task), name); }});

  runtime.spawn(ingest::run_notifier(*handle, state->events, state->problems), "ingest.notifier");
  // The service is moved into the scheduler's task, and no other pointer to it is kept here; the
  // registered object is the handle, not the service.
  runtime.spawn(ingest::run_scheduler(std::move(service)), "ingest.service");
  // Registration comes last because it gives the handle away: the service and the notifier above
  // still read `*handle`, which must not be used after the move.
  if (!scope.managed.manage("IngestHandle", std::move(handle))) {
    return std::unexpected(std::string("ya hay un servicio de ingesta registrado"));
  }
  return {};
}

}  // namespace qv::app::main
