// updates/services/exit.cpp - the exit task and the relaunch mark.
#include "updates/services/exit.hpp"

#include <variant>

#include "qv/log/log.hpp"
#include "updates/services/first_of.hpp"
#include "updates/services/install.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::AutoUpdateFlag;
using updates_core::PhaseKind;
using updates_core::ReleaseInfo;
using updates_core::UpdatePhase;

boost::asio::awaitable<AutoUpdateFlag> bounded_flag(UpdateService& service) {
  auto reading = service.flags->auto_update();
  auto limit = service.clock.sleep_for(kExitFlagBoundMs);
  auto race = first_of(std::move(reading), std::move(limit));
  const std::variant<AutoUpdateFlag, std::monostate> first = co_await std::move(race);
  if (first.index() == 0) co_return std::get<0>(first);
  kLog.info("update.exit_flag_timeout");
  co_return AutoUpdateFlag::Off;
}

PhaseKind phase_kind(UpdateService& service) {
  return service.with_state([](const LiveUpdateState& s) { return s.phase.kind; });
}

// True when an install went through and its restart is under way.
boost::asio::awaitable<bool> install_at_quit(UpdateService& service) {
  const auto [phase, pending] = service.with_state([](const LiveUpdateState& s) {
    return std::pair<UpdatePhase, std::optional<ReleaseInfo>>(s.phase, s.pending_release);
  });
  if (phase.kind == PhaseKind::Installing) co_return true;
  if (phase.kind != PhaseKind::Downloaded || !pending || pending->version != phase.version) co_return false;
  auto reading = bounded_flag(service);
  if (co_await std::move(reading) != AutoUpdateFlag::On) co_return false;
  auto marking = service.cell->update([](updates_core::UpdateSettings& s) { s.relaunch_minimized = true; });
  co_await std::move(marking);
  auto install = install_downloaded(service, *pending);
  co_await std::move(install);
  if (phase_kind(service) != PhaseKind::Error) co_return true;
  auto clearing = service.cell->update([](updates_core::UpdateSettings& s) { s.relaunch_minimized = false; });
  co_await std::move(clearing);
  co_return false;
}

}  // namespace

boost::asio::awaitable<void> run_exit_task(std::shared_ptr<UpdateService> service, RequestExit exit) {
  if (std::optional<OneAtATime::Latecomer> running = service->installs.join()) {
    auto waiting = running->ended();
    co_await std::move(waiting);
  }
  auto installing = install_at_quit(*service);
  if (co_await std::move(installing)) co_return;
  exit(0);
}

boost::asio::awaitable<bool> take_relaunch_minimized(UpdateService& service) {
  const updates_core::UpdateSettings settings = co_await service.cell->get();
  if (!settings.relaunch_minimized) co_return false;
  auto clearing = service.cell->update([](updates_core::UpdateSettings& s) { s.relaunch_minimized = false; });
  co_await std::move(clearing);
  co_return true;
}

}  // namespace qv::app::updates
