// capture/lifecycle/lifecycle_effect.hpp - one thing the state machine asks the capture runner to do.
//
// Kinds in this order: Launch, Attach, CheckCookies, OpenLogin, AccountProbe, OwnershipContext,
// OwnershipDecide, RoomLookup, Navigate, PageReload, Relaunch, Close, PublishLiveEnded. The runner
// executes them in list order, each completely before the next.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qv/tiktok_capture/capture_state.hpp"
#include "qv/tiktok_capture/ownership.hpp"

namespace qv::app::capture {

namespace effect {
struct Launch {
  friend bool operator==(const Launch&, const Launch&) = default;
};
struct Attach {
  friend bool operator==(const Attach&, const Attach&) = default;
};
struct CheckCookies {
  friend bool operator==(const CheckCookies&, const CheckCookies&) = default;
};
struct OpenLogin {
  friend bool operator==(const OpenLogin&, const OpenLogin&) = default;
};
struct AccountProbe {
  friend bool operator==(const AccountProbe&, const AccountProbe&) = default;
};
struct OwnershipContext {
  friend bool operator==(const OwnershipContext&, const OwnershipContext&) = default;
};
struct OwnershipDecide {
  tiktok_capture::TikTokAccount account;
  friend bool operator==(const OwnershipDecide&, const OwnershipDecide&) = default;
};
struct RoomLookup {
  std::string unique_id;
  friend bool operator==(const RoomLookup&, const RoomLookup&) = default;
};
struct Navigate {
  std::string url;
  friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct PageReload {
  friend bool operator==(const PageReload&, const PageReload&) = default;
};
struct Relaunch {
  std::int64_t delay_ms = 0;
  std::uint8_t attempt = 0;
  friend bool operator==(const Relaunch&, const Relaunch&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct PublishLiveEnded {
  tiktok_capture::EndReason reason = tiktok_capture::EndReason::UserStop;
  friend bool operator==(const PublishLiveEnded&, const PublishLiveEnded&) = default;
};
}  // namespace effect

using LifecycleEffect =
    std::variant<effect::Launch, effect::Attach, effect::CheckCookies, effect::OpenLogin, effect::AccountProbe,
                 effect::OwnershipContext, effect::OwnershipDecide, effect::RoomLookup, effect::Navigate,
                 effect::PageReload, effect::Relaunch, effect::Close, effect::PublishLiveEnded>;

}  // namespace qv::app::capture
