// qv/tiktok_capture/browser/page_session.hpp - the one page of the agent's Chrome, driven over DevTools.
//
// `attach_page` discovers targets, takes the first target of type "page" and attaches to it in
// flat mode; every page operation then sends its request with the session id it got. The
// operations wait for their replies with the client's default time-out and hand back the
// client's error unchanged; none retries. Waiting for "Page.loadEventFired" is `wait_for_event`
// of cdp_client.hpp with the page's session id.
//
// Lives on: any task; several tasks may use one page session at once (replies match by id).
// Errors: qv::tiktok_capture::CaptureError "cdp" (including "sin página" and "sin sessionId") or
// "cdp_timeout".
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/json/value.hpp"
#include "qv/tiktok_capture/browser/capture_error.hpp"
#include "qv/tiktok_capture/browser/cdp_client.hpp"

namespace qv::tiktok_capture {

struct PageSession {
  CdpClient client;
  std::string target_id;
  std::string session_id;
};

struct Cookie {
  std::string name;
  std::string value;
  friend bool operator==(const Cookie&, const Cookie&) = default;
};

// "Target.setDiscoverTargets", "Target.getTargets", "Target.attachToTarget" (flatten).
[[nodiscard]] boost::asio::awaitable<std::expected<PageSession, CaptureError>> attach_page(CdpClient client);

// "Page.enable", then "Network.enable"; the first error ends it.
[[nodiscard]] boost::asio::awaitable<std::expected<void, CaptureError>> enable_page(const PageSession& page);

// The name and value of every cookie Chrome would send to `url`. A reply whose "cookies" is not
// an array of objects with text "name" and "value" is an error ("cdp").
[[nodiscard]] boost::asio::awaitable<std::expected<std::vector<Cookie>, CaptureError>> get_cookies(
    const PageSession& page, std::string url);

// "Page.navigate" to `url`; a page that then fails to load is still a success.
[[nodiscard]] boost::asio::awaitable<std::expected<void, CaptureError>> navigate(const PageSession& page,
                                                                                 std::string url);

// Any page-level method with its parameters, the reply not read ("Page.reload", "Page.enable").
[[nodiscard]] boost::asio::awaitable<std::expected<void, CaptureError>> page_command(const PageSession& page,
                                                                                     std::string method,
                                                                                     json::Value params);

// The first entry of type "page" in a "Target.getTargets" reply, or "sin página".
[[nodiscard]] std::expected<std::string, CaptureError> page_target_of(const json::Value& targets_reply);

}  // namespace qv::tiktok_capture
