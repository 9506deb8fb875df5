// overlays/service.cpp - the overlay lists, the package state and the overlay source.
#include "overlays/service.hpp"

#include <mutex>
#include <utility>

#include "overlays/builtin_package.hpp"
#include "overlays/resolve.hpp"
#include "platform/ui_language.hpp"
#include "qv/log/log.hpp"

namespace qv::app::overlays {
namespace {

// Keeps the stored overlay list and the package, and answers readers from a third, resolved list
// built out of both. Data flows from the settings store into `list_` (load_list, edit_list),
// through resync into `resolved_`, and out through get and list. load_list and apply_package do
// not resync, so their results reach readers only after a separate resync call. The async edit
// mutex is taken before the shared mutexes, and no shared mutex is held across a co_await.
constexpr log::Target kLog{"agent_lib::overlays::service"};

// Manifest and channel are not compared: a package that differs only there is still installed by
// apply_package, but reported as unchanged.
bool same_state(const PackageState& a, const PackageState& b) {
  return a.version == b.version && a.source == b.source && a.disabled_kinds == b.disabled_kinds;
}

}  // namespace

// Starting from the embedded package gives current_package an answer before the first
// apply_package.
OverlayService::OverlayService(OverlayServiceParts parts) : parts_(std::move(parts)), package_(embedded_package()) {}

// Without a flags object each flag reads as off, which makes get and list answer empty.
bool OverlayService::flag(std::string_view name) const { return parts_.flags && parts_.flags->enabled(name); }

std::optional<OverlayView> OverlayService::get(std::uint32_t id) const {
  if (!flag(kOverlaysFlag)) return std::nullopt;
  std::optional<OverlayView> found;
  {
    std::shared_lock lock(resolved_mutex_);
    for (const OverlayView& view : resolved_) {
      if (view.id == id) {
        found = view;
        break;
      }
    }
  }
  // The resolved view carries the language of the last resync; the copy gets the current one,
  // after the lock is released.
  if (found) found->lang = platform::current_ui_language();
  return found;
}

std::vector<OverlayView> OverlayService::list() const {
  if (!flag(kOverlaysFlag)) return {};
  std::shared_lock lock(resolved_mutex_);
  return resolved_;
}

std::vector<Overlay> OverlayService::overlays() const {
  std::shared_lock lock(list_mutex_);
  return list_;
}

PackageState OverlayService::current_package() const {
  std::shared_lock lock(package_mutex_);
  return package_;
}

std::uint16_t OverlayService::local_api_port() const {
  return parts_.local_api ? parts_.local_api->port() : kDefaultLocalApiPort;
}

// `error` is written only when the result is true; otherwise the caller's text stays as it was.
bool OverlayService::sources_invalid(const SourceMap& sources, std::string& error) const {
  if (!parts_.check_sources) return false;
  std::optional<std::string> problem = parts_.check_sources(sources);
  if (!problem) return false;
  error = std::move(*problem);
  return true;
}

boost::asio::awaitable<ListLoad> OverlayService::load_list() {
  // Without this lock an edit could store its list between the read and the swap, and the older
  // list would then replace it in memory.
  async::MutexGuard edit = co_await edit_mutex_.lock();
  auto reading = read_list();
  co_return co_await std::move(reading);
}

// Expects `edit_mutex_` to be held. edit_list calls this and not load_list, which would wait for
// the lock its caller already holds.
boost::asio::awaitable<ListLoad> OverlayService::read_list() {
  // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = parts_.settings->get(std::string(kOverlaysKey));
  auto stored = co_await std::move(pending);
  if (!stored) {
    kLog.error("overlays.load_failed", {{"error", stored.error().display()}});
    co_return ListLoad::ReadFailed;
  }
  std::vector<Overlay> list;
  // A setting that was never stored counts as a loaded, empty list, so the first edit can go
  // ahead.
  if (*stored) {
    auto read = read_overlay_list(**stored);
    if (!read) {
      // Left as stored: the next edit would otherwise write the empty list over it.
      kLog.error("overlays.load_failed", {{"error", read.error().message}});
      co_return ListLoad::Unreadable;
    }
    list = std::move(*read);
  }
  {
    std::unique_lock lock(list_mutex_);
    list_ = std::move(list);
    list_loaded_ = true;
  }
  co_return ListLoad::Loaded;
}

boost::asio::awaitable<std::expected<void, EditError>> OverlayService::edit_list(ListEdit edit) {
  async::MutexGuard guard = co_await edit_mutex_.lock();
  bool loaded = false;
  {
    std::shared_lock lock(list_mutex_);
    loaded = list_loaded_;
  }
  if (!loaded) {
    auto reading = read_list();
    if (co_await std::move(reading) != ListLoad::Loaded) {
      co_return std::unexpected(EditError{EditFailure::NotLoaded, {}, std::nullopt});
    }
    resync();  // the list just read is served even when the edit is then refused
  }
  std::vector<Overlay> current = overlays();
  std::expected<std::vector<Overlay>, std::string> next = edit(std::move(current));
  if (!next) co_return std::unexpected(EditError{EditFailure::Refused, std::move(next.error()), std::nullopt});
  // Stored first, swapped in second: when the write fails, `list_` still matches what the store
  // held before.
  auto pending = parts_.settings->set(std::string(kOverlaysKey), stored_overlay_list(*next));
  auto stored = co_await std::move(pending);
  if (!stored) co_return std::unexpected(EditError{EditFailure::Store, {}, std::move(stored.error())});
  {
    std::unique_lock lock(list_mutex_);
    list_ = std::move(*next);
  }
  resync();
  co_return std::expected<void, EditError>{};
}

void OverlayService::resync() {
  // The number is taken before the inputs are read. If run 1 is overtaken by run 2,
  // `resolved_run_` is 2 when run 1 finishes, and 1 < 2 makes it drop its result.
  const std::uint64_t run = ++resync_runs_;
  const PackageState package = current_package();
  const std::string lang = platform::current_ui_language();
  std::vector<OverlayView> resolved;
  {
    std::shared_lock lock(list_mutex_);
    for (const Overlay& overlay : list_) {
      if (auto view = resolve_overlay(overlay, package, lang, parts_.check_sources)) resolved.push_back(std::move(*view));
    }
  }
  {
    std::unique_lock lock(resolved_mutex_);
    if (run < resolved_run_) return;  // a newer run has installed a newer list
    resolved_ = std::move(resolved);
    resolved_run_ = run;
  }
  // Called with no lock held, so the local API can call back into list or get without a deadlock.
  if (parts_.local_api) parts_.local_api->sync_overlays();
}

bool OverlayService::apply_package(PackageState package) {
  std::unique_lock lock(package_mutex_);
  const bool changed = !same_state(package_, package);
  package_ = std::move(package);
  return changed;
}

// Empty until the first set_applied_beta, which keeps "not applied yet" apart from false.
std::optional<bool> OverlayService::applied_beta() const {
  std::shared_lock lock(beta_mutex_);
  return beta_;
}

void OverlayService::set_applied_beta(bool beta) {
  std::unique_lock lock(beta_mutex_);
  beta_ = beta;
}

void OverlayService::spawn(boost::asio::awaitable<void> task, std::string_view name) const {
  if (parts_.spawn) parts_.spawn(std::move(task), name);
}

}  // namespace qv::app::overlays
