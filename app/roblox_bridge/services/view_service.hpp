// roblox_bridge/services/view_service.hpp - the mailbox view's cache, its refresh and its build.
//
// `refresh_view` fetches the cloud's mailbox list once and records the outcome in the cache: a
// success replaces the list and clears the failure; a failure keeps the last list, notes its
// code and, the first time after a success, its time. Neither fails: a failed fetch shows in the
// view (`last_error`, and `stale` after 60 s). `build_view` uses the cache only, with the status
// snapshot taken before the cache is locked, so the two locks are never held together.
//
// Lives on: any task; the cache mutex is held only to copy or replace values, never across the
// fetch. Two refreshes may run at once; each records its own outcome, the later one last.
#pragma once

#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "roblox_bridge/models/bridge_view.hpp"
#include "roblox_bridge/repositories/mailboxes_client.hpp"

namespace qv::app::roblox_bridge {

class ViewService {
 public:
  ViewService(std::shared_ptr<const BridgeStatusSource> status, async::Clock& clock, MailboxesFetch fetch)
      : status_(std::move(status)), clock_(clock), fetch_(std::move(fetch)) {}

  [[nodiscard]] boost::asio::awaitable<BridgeView> refresh_view();
  [[nodiscard]] BridgeView build_view() const;

 private:
  std::shared_ptr<const BridgeStatusSource> status_;
  async::Clock& clock_;  // the agent's; outlives the service
  MailboxesFetch fetch_;

  mutable std::mutex mutex_;  // guards cache_ for the copy in or out
  ViewCache cache_;
};

}  // namespace qv::app::roblox_bridge
