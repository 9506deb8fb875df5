// overlays/service.hpp - the overlay service: the overlay list, the resolved list, the package in use.
//
// The single overlay service of the agent, registered as managed state for the overlay commands
// and installed as the local API's overlay source. It holds the stored overlay list (setting
// "overlays"), the list resolved against the package (what `OverlaySource` answers), the package
// state and the last applied beta flag, each behind its own read-write lock that is held only
// for a copy or a swap.
//
// Three guarantees beyond the locks:
// - The list is read from the store at start (`load_list`); until a read succeeded, `edit_list`
//   reads it again first and refuses when that fails too, so a failed or unreadable read never
//   makes a later save overwrite what is stored.
// - Edits (`edit_list`) hold one async mutex across copy, store, swap and resync, so two saves
//   never both take the same new id nor lose each other's change.
// - A resync installs its result only when no resync that began after it has installed one, so an
//   older run never replaces the list of a newer one.
//
// Lives on: any task; copies of the shared pointer share everything.
// Errors: platform::PlatformError from the settings store.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "overlays/overlay.hpp"
#include "overlays/package_state.hpp"
#include "overlays/ports.hpp"
#include "qv/async/mutex.hpp"

namespace qv::app::overlays {

inline constexpr std::string_view kOverlaysKey = "overlays";
inline constexpr std::string_view kPackageKey = "overlays_pkg";
inline constexpr std::string_view kOverlaysFlag = "overlays";
inline constexpr std::string_view kBetaFlag = "overlays_beta";
inline constexpr std::uint16_t kDefaultLocalApiPort = 17920;

struct OverlayServiceParts {
  std::shared_ptr<ServerFlags> flags;
  std::shared_ptr<OverlaySettings> settings;
  std::shared_ptr<PackageHttp> http;
  std::shared_ptr<LocalApiLink> local_api;  // null without a local API
  SourcesCheck check_sources;               // empty accepts every source
  std::string cdn_base;                     // the overlay CDN's base URL, no trailing "/"
  // Starts a task of its own (the refresh-once task of the server-state listener).
  std::function<void(boost::asio::awaitable<void> task, std::string_view name)> spawn;
};

// Builds the new list from a copy of the current one, or refuses with a field name.
using ListEdit = std::function<std::expected<std::vector<Overlay>, std::string>(std::vector<Overlay> current)>;

enum class EditFailure : std::uint8_t { Refused, NotLoaded, Store };

// How the read of the stored list ended: installed, a value that is not a list of overlays, or a
// failed settings read.
enum class ListLoad : std::uint8_t { Loaded, Unreadable, ReadFailed };

struct EditError {
  EditFailure failure;
  std::string field;                           // Refused: the field the edit named
  std::optional<platform::PlatformError> store;  // Store: the settings write's error
};

class OverlayService final : public OverlaySource {
 public:
  explicit OverlayService(OverlayServiceParts parts);

  // OverlaySource: nothing (an empty list) while the flag "overlays" is off.
  [[nodiscard]] std::optional<OverlayView> get(std::uint32_t id) const override;
  [[nodiscard]] std::vector<OverlayView> list() const override;

  [[nodiscard]] bool flag(std::string_view name) const;
  [[nodiscard]] std::vector<Overlay> overlays() const;
  [[nodiscard]] PackageState current_package() const;
  [[nodiscard]] std::uint16_t local_api_port() const;
  [[nodiscard]] const std::string& cdn_base() const noexcept { return parts_.cdn_base; }
  [[nodiscard]] LocalApiLink* local_api() const noexcept { return parts_.local_api.get(); }
  [[nodiscard]] bool sources_invalid(const SourceMap& sources, std::string& error) const;

  // Reads the setting "overlays" into the list (see the header comment). A failed read or an
  // unreadable value is logged and leaves both the list in memory and the stored value untouched.
  [[nodiscard]] boost::asio::awaitable<ListLoad> load_list();
  // Under the edit lock: `edit` on a copy of the list, the result stored, swapped in, resynced.
  [[nodiscard]] boost::asio::awaitable<std::expected<void, EditError>> edit_list(ListEdit edit);

  // Rebuilds the resolved list and reconciles the local API.
  void resync();

  // Installs a package; true when its version, source or disabled kinds differ from the old one.
  bool apply_package(PackageState package);
  [[nodiscard]] std::optional<bool> applied_beta() const;
  void set_applied_beta(bool beta);

  [[nodiscard]] OverlaySettings& settings() const noexcept { return *parts_.settings; }
  [[nodiscard]] PackageHttp& http() const noexcept { return *parts_.http; }
  [[nodiscard]] async::Mutex& refresh_lock() noexcept { return refresh_mutex_; }
  // A ticket for a refresh request; a run whose ticket is older than the newest skips itself.
  [[nodiscard]] std::uint64_t take_refresh_ticket() noexcept { return ++refresh_tickets_; }
  [[nodiscard]] bool refresh_ticket_current(std::uint64_t ticket) const noexcept { return ticket == refresh_tickets_; }
  void spawn(boost::asio::awaitable<void> task, std::string_view name) const;

 private:
  // `load_list` with the edit lock already held.
  [[nodiscard]] boost::asio::awaitable<ListLoad> read_list();

  OverlayServiceParts parts_;

  mutable std::shared_mutex list_mutex_;  // guards list_ and list_loaded_
  std::vector<Overlay> list_;
  bool list_loaded_ = false;

  mutable std::shared_mutex resolved_mutex_;  // guards resolved_ and resolved_run_
  std::vector<OverlayView> resolved_;
  std::uint64_t resolved_run_ = 0;
  std::atomic<std::uint64_t> resync_runs_{0};

  mutable std::shared_mutex package_mutex_;  // guards package_
  PackageState package_;

  mutable std::shared_mutex beta_mutex_;  // guards beta_
  std::optional<bool> beta_;

  async::Mutex edit_mutex_;     // held across one edit's copy, store, swap and resync
  async::Mutex refresh_mutex_;  // one package refresh at a time
  std::atomic<std::uint64_t> refresh_tickets_{0};
};

}  // namespace qv::app::overlays
