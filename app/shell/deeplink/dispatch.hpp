// shell/deeplink/dispatch.hpp - what an accepted or rejected link does.
//
// Each URL of a list is handled in order. A rejected one logs "deeplink.rejected" {reason}
// (warning) and the next one is handled. An accepted one logs "deeplink.opened" {target}, is
// stored as the pending route, starts the account refresh for its route, brings the main window
// forward and emits "navigate:requested" {"target": route}; a refused emit logs
// "deeplink.emit_failed" {error} (warning) and leaves the route pending. `on_deep_link_event`
// reads the shell event's payload, a JSON list of URL texts; anything else is ignored.
//
// Lives on: the thread the shell delivers the event on; the targets must accept calls from it.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/deeplink/deep_link.hpp"
#include "shell/deeplink/pending_deep_link.hpp"

namespace qv::app::shell {

inline constexpr std::string_view kNavigateRequested = "navigate:requested";

// What an accepted link reaches. Implementations return at once.
class DeepLinkTargets {
 public:
  virtual ~DeepLinkTargets() = default;
  // Starts the account refresh task for the route; it runs on its own.
  virtual void start_account_refresh(Route route) = 0;
  virtual void show_main_window() = 0;
  // The error is the emitter's text.
  [[nodiscard]] virtual std::expected<void, std::string> emit_navigate(std::string_view payload_json) = 0;
};

void dispatch_deep_links(std::span<const std::string> urls, PendingDeepLink& pending, DeepLinkTargets& targets);

void on_deep_link_event(std::string_view payload_json, PendingDeepLink& pending, DeepLinkTargets& targets);

}  // namespace qv::app::shell
