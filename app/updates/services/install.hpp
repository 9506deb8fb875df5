// updates/services/install.hpp - taking a release to an installed agent.
//
// `install_downloaded` reads the downloaded installer, verifies it once more, clears the banner,
// sets the phase "installing", stops live capture and hands the package with its version to the
// backend, whose success restarts the agent. An unreadable installer is error {server}, a failed
// check error {signature} (the files go and the version is rejected); a failed install logs ERROR
// "update.install_failed" {version, error}, sets error {reason} and starts again the capture it
// stopped, with the request it ran with (INFO "update.capture_resumed" {mode}). One install runs at
// a time: a second one (INFO "update.install_waits" {version}) waits for the first's outcome and
// installs nothing.
//
// `download_then_install` joins an install that runs already, the same way. Otherwise it downloads
// the release and installs it unless a live is on: a flow the
// agent started itself then keeps the downloaded release until the live ends ("downloaded",
// `held_release`), whatever the auto-update flag says; a flow the user asked for keeps it only
// with the flag on and otherwise installs during the live. `check_then_install` checks first
// (within the check time limit, giving `busy` back once the check has ended) and keeps the release
// found as `pending_release`. `install_now` is the UI's "install now": the pending release when
// there is one, else a check unless one already runs; it starts the work as a task and returns.
//
// Lives on: the caller's task; `install_now` spawns the work as a task of its own.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "qv/updates_core/release.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

// Who started a flow: the user (a command) or the agent itself (automatic checks, a resumed
// download, the end of a live).
enum class StartedBy : std::uint8_t { User, Agent };

[[nodiscard]] boost::asio::awaitable<void> install_downloaded(UpdateService& service, updates_core::ReleaseInfo release);
[[nodiscard]] boost::asio::awaitable<void> download_then_install(UpdateService& service,
                                                                 updates_core::ReleaseInfo release, StartedBy by);
[[nodiscard]] boost::asio::awaitable<void> check_then_install(std::shared_ptr<UpdateService> service, BusyToken busy);
void install_now(const std::shared_ptr<UpdateService>& service);

}  // namespace qv::app::updates
