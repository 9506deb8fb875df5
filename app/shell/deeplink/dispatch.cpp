// shell/deeplink/dispatch.cpp - handling each link of a list.
#include "shell/deeplink/dispatch.hpp"

#include <vector>

#include "qv/json/json.hpp"
#include "qv/log/log.hpp"

namespace qv::app::shell {
namespace {

// Carries each link from its raw text to its effects. An event's payload is parsed into a list,
// each text goes through check_deep_link, and only an accepted route reaches `accept`. The pending
// slot and the targets belong to the caller and are used within the call.
constexpr log::Target kLog{"shell.deeplink"};

void accept(Route route, PendingDeepLink& pending, DeepLinkTargets& targets) {
  const std::string_view name = route_name(route);
  kLog.info("deeplink.opened", {{"target", name}});
  // Stored before the window shows and the event goes out, so a UI that reacts to either can
  // already take the route.
  pending.store(route);
  targets.start_account_refresh(route);
  targets.show_main_window();
  json::Value payload = json::Value::object();
  payload["target"] = name;
  std::expected<void, std::string> emitted = targets.emit_navigate(json::to_text(payload));
  if (!emitted) kLog.warn("deeplink.emit_failed", {{"error", emitted.error()}});
}

}  // namespace

void dispatch_deep_links(std::span<const std::string> urls, PendingDeepLink& pending, DeepLinkTargets& targets) {
  for (const std::string& url : urls) {
    std::expected<Route, DeepLinkRejection> route = check_deep_link(url);
    if (!route) {
      // Logs the reason only, so the link's text stays out of this log line.
      kLog.warn("deeplink.rejected", {{"reason", rejection_reason(route.error())}});
      continue;
    }
    accept(*route, pending, targets);
  }
}

void on_deep_link_event(std::string_view payload_json, PendingDeepLink& pending, DeepLinkTargets& targets) {
  std::expected<std::vector<std::string>, json::ReadError> urls = json::read_text<std::vector<std::string>>(payload_json);
  // One unreadable payload drops the whole list, without a log line here.
  if (!urls) return;
  dispatch_deep_links(*urls, pending, targets);
}

}  // namespace qv::app::shell
