// main/kits_area.cpp - building the kit service over the desktop shell and the local API.
#include "main/kits_area.hpp"

#include <memory>
#include <utility>

#include "auth/auth_service.hpp"
#include "kits/services/kit_service.hpp"
#include "platform/http/api_client.hpp"
#include "qv/async/oneshot.hpp"
#include "qv/http/transfer.hpp"
#include "qv/kits_core/download.hpp"
#include "qv/local_api/kits.hpp"
#include "qv/local_api/state.hpp"
#include "qv/shell/dialogs.hpp"

namespace qv::app::main {
namespace {

// The opener and the folder dialog of the desktop shell.
class ShellKitDesktop final : public kits::KitDesktop {
 public:
  // The shell is kept by reference and must outlive this adapter, which the kit service holds
  // through a shared pointer.
  explicit ShellKitDesktop(qv::shell::ShellHost& shell) : shell_(shell) {}

  std::expected<void, std::string> open_url(std::string_view url) override {
    if (auto opened = shell_.open_url(url); !opened) return std::unexpected(opened.error().message());
    return {};
  }
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override {
    if (auto opened = shell_.open_path(folder); !opened) return std::unexpected(opened.error().message());
    return {};
  }
  // Bridges the dialog's callback to a coroutine: the callback sends the choice through a oneshot
  // channel, and the coroutine stays suspended on the other end until it arrives.
  boost::asio::awaitable<std::optional<std::filesystem::path>> pick_folder(std::string title) override {
    auto [answer, chosen] = async::oneshot<std::optional<std::filesystem::path>>();
    qv::shell::FileDialogOptions options;
    options.kind = qv::shell::FileDialogKind::PickFolder;
    options.title = std::move(title);
    shell_.show_file_dialog(std::move(options),
                            [answer = std::move(answer)](std::optional<std::filesystem::path> path) mutable {
                              answer.send(std::move(path));
                            });
    auto answered = chosen.recv();
    auto received = co_await std::move(answered);
    // Three cases count as no choice: the channel ended without an answer, the dialog answered
    // without a path, or the path is relative. "/home/ana/kits" is returned, "kits" is not.
    if (!received || !*received || !received->value().is_absolute()) co_return std::nullopt;
    co_return std::move(*received).value();
  }

 private:
  qv::shell::ShellHost& shell_;
};

}  // namespace

std::expected<void, std::string> ServiceKits::start(StartupScope& scope) {
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return std::unexpected(std::string("sin servicio de sesión"));
  auto client = kits_core::make_download_client(std::string(platform::http::kUserAgentPrefix) +
                                                scope.state->agent_version);
  if (!client) return std::unexpected("cliente de descargas: " + client.error());

  // One index is shared by the local API, which gets it as its source of kit files, and the kit
  // service, which receives it below; both work on the same object.
  auto index = std::make_shared<kits::KitIndex>();
  std::function<std::optional<std::uint16_t>()> port;
  // The local API is optional here: without it `port` stays an empty function and the kit service
  // is still built.
  if (const auto local_api = scope.managed.get<qv::local_api::LocalApiState>()) {
    qv::local_api::set_kit_files_source(*local_api, index);
    // The weak pointer keeps this closure from prolonging the local API's life; once that state is
    // gone the answer is nullopt. The port is read on each call, so a value stored after start-up
    // is seen.
    port = [weak = std::weak_ptr<qv::local_api::LocalApiState>(local_api)]() -> std::optional<std::uint16_t> {
      const auto state = weak.lock();
      if (!state) return std::nullopt;
      return state->port.load();
    };
  }
  const kits_core::DownloadPolicy policy;  // 1, 2, 4, 8 and 16 s between attempts; 30 s deadlines
  kits::KitServiceParts parts{
      .runtime = scope.runtime,
      .clock = scope.clock,
      .database = scope.state->db,
      .api = auth->api,
      .tokens = auth->tokens,
      .events = scope.state->events,
      .desktop = std::make_shared<ShellKitDesktop>(scope.shell),
      .index = std::move(index),
      .download_client = std::shared_ptr<http::HandlePool>(std::move(*client)),
      .download_policy = policy,
      .data_dir = scope.state->folders.data_dir,
      .kits_prefix = source_.kits_prefix,
      .public_key = source_.public_key,
      .local_api_port = std::move(port),
      .gta_candidates = {},
      .fs = nullptr,
  };
  auto service = std::make_shared<kits::KitService>(std::move(parts));
  // Registered before the load is spawned, so a refused registration returns without starting a
  // load. The pointer is passed without a move because the task below needs it too.
  if (!scope.managed.manage("KitService", service)) {
    return std::unexpected(std::string("ya hay un servicio de kits registrado"));
  }
  // The service goes in as a parameter, not a capture: parameters are stored in the coroutine's
  // frame, whereas captures belong to the temporary lambda, which is gone before the load
  // finishes. The frame thus keeps the service alive until the index is loaded.
  scope.runtime.spawn([](std::shared_ptr<kits::KitService> kits) -> boost::asio::awaitable<void> {
    auto load = kits->load_index();
    co_await std::move(load);
  }(service), "kits.index_load");
  return {};
}

}  // namespace qv::app::main
