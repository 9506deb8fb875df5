// kits/services/kit_service.hpp - the state every kit command works on, and the kit operations.
//
// `KitService` holds the database, the per-game busy marks, the web-kit index shared with the
// local API, the download client and the folders of the install flow. At most one install or
// uninstall runs per game (`begin_kit_operation`); other games proceed in parallel, and the other
// commands take no mark. Blocking file work (download, verification, installation, removal, GTA V
// detection) runs on the runtime's blocking pool; a blocking task that fails to finish is
// "kits.task_failed" and "COMMON_INTERNAL".
//
// Every kit failure reaches the UI through `kit_error_to_command_error`: the warning "kits.failed"
// {code, error}, then the command code with the key "games:kit.errors.<code>". A record that does
// not read back, and every storage failure, is "COMMON_INTERNAL".
//
// Lives on: any task of the runtime; the busy set and the index each behind a lock of their own,
// never held together nor across an await.
// Errors: qv::app::platform::CommandError.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "auth/token_manager.hpp"
#include "kits/models/kit_json.hpp"
#include "kits/repositories/installed_kits.hpp"
#include "kits/services/kit_desktop.hpp"
#include "kits/services/kit_index.hpp"
#include "platform/errors/command_error.hpp"
#include "platform/events.hpp"
#include "platform/http/api_client.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/runtime.hpp"
#include "qv/kits_core/download.hpp"
#include "qv/kits_core/error.hpp"
#include "qv/kits_core/file_system.hpp"
#include "qv/kits_core/gta.hpp"
#include "qv/kits_core/uninstall.hpp"

namespace qv::http {
class HandlePool;
}

namespace qv::app::kits {

// A folder where a store launcher may have installed GTA V.
struct GtaCandidate {
  std::filesystem::path folder;
  kits_core::GtaStore store = kits_core::GtaStore::Steam;
};

struct KitServiceParts {
  async::Runtime& runtime;
  async::Clock& clock;
  db::Database database;
  platform::http::ApiClient api;
  auth::TokenManager tokens;
  std::shared_ptr<platform::UiEventSink> events;
  std::shared_ptr<KitDesktop> desktop;
  std::shared_ptr<KitIndex> index;
  std::shared_ptr<http::HandlePool> download_client;
  kits_core::DownloadPolicy download_policy;
  std::filesystem::path data_dir;
  std::string kits_prefix;  // every release URL starts with it: "https://<cdn>/kits/"
  std::string public_key;   // the kit signing key (minisign public-key file text)
  // The local API's current port; none when the local API did not start.
  std::function<std::optional<std::uint16_t>()> local_api_port;
  // Where GTA V may be installed; none on this platform.
  std::vector<GtaCandidate> gta_candidates;
  std::shared_ptr<kits_core::FileSystem> fs;  // the machine's own when empty
};

// The game's busy mark, released when the guard goes.
class KitBusyGuard {
 public:
  struct Marks {
    std::mutex mutex;  // held only to insert or erase one game id
    std::set<std::string> games;
  };
  KitBusyGuard(std::shared_ptr<Marks> marks, std::string game_id)
      : marks_(std::move(marks)), game_id_(std::move(game_id)) {}
  KitBusyGuard(KitBusyGuard&& other) noexcept = default;
  KitBusyGuard(const KitBusyGuard&) = delete;
  KitBusyGuard& operator=(const KitBusyGuard&) = delete;
  KitBusyGuard& operator=(KitBusyGuard&&) = delete;
  ~KitBusyGuard();

 private:
  std::shared_ptr<Marks> marks_;
  std::string game_id_;
};

// "kits.failed" {code, error}, then the command code with "games:kit.errors.<code>".
[[nodiscard]] platform::CommandError kit_error_to_command_error(const kits_core::KitError& error);
// "kits.task_failed" {error}, then "COMMON_INTERNAL".
[[nodiscard]] platform::CommandError kit_task_failed(std::string_view error);

// Blocking: the candidates the GTA V folder checks recognise, in candidate order.
[[nodiscard]] std::vector<kits_core::GtaInstall> detect_gta_installs(kits_core::FileSystem& fs,
                                                                     const std::vector<GtaCandidate>& candidates);

class KitService {
 public:
  template <class T>
  using Result = boost::asio::awaitable<std::expected<T, platform::CommandError>>;

  explicit KitService(KitServiceParts parts);

  [[nodiscard]] KitIndex& index() const { return *parts_.index; }
  [[nodiscard]] std::expected<KitBusyGuard, platform::CommandError> begin_kit_operation(const std::string& game_id);

  // Downloads, verifies and installs the game's published kit (kit_install.cpp).
  [[nodiscard]] Result<kits_core::InstalledKit> install(std::string game_id, std::optional<std::string> folder);
  [[nodiscard]] Result<std::vector<kits_core::InstalledKit>> list();
  [[nodiscard]] Result<kits_core::InstalledKit> installed(std::string game_id);
  // Removes the kit's unchanged files and forgets it (kit_uninstall.cpp).
  [[nodiscard]] Result<kits_core::UninstallOutcome> uninstall(std::string game_id);
  [[nodiscard]] Result<std::vector<kits_core::GtaInstall>> gta_detect();
  // Desktop operations (ops.cpp).
  [[nodiscard]] Result<void> open_game(std::string game_id);
  [[nodiscard]] Result<void> open_folder(std::string game_id);
  [[nodiscard]] Result<std::optional<PickedFolder>> pick_folder(std::string target);

  // Registers every readable recorded kit in the index; "kits.index_load_failed" when the table
  // cannot be read.
  [[nodiscard]] boost::asio::awaitable<void> load_index();

 private:
  void emit_progress(const std::string& game_id, kits_core::KitPhase phase, std::uint64_t received,
                     std::uint64_t total) const;

  KitServiceParts parts_;
  InstalledKits store_;
  std::shared_ptr<KitBusyGuard::Marks> busy_;
};

}  // namespace qv::app::kits
