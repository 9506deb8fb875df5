// qv/tiktok_capture/browser/chrome_launch.hpp - starting Chrome on the agent's profile, and closing it.
//
// `chrome_launch` first asks a Chrome of an earlier run that still holds the profile to end
// (SIGTERM, "capture.chrome.stale_closed" {pid}; see `earlier_chrome_on_profile`), prepares the
// profile folder (stale lock files, see chrome_profile.hpp), removes any port file left by an
// earlier Chrome, starts Chrome with a fixed argument vector and DevTools port 0, then waits up to
// 20 s for the port file this start makes and a DevTools connection. It never connects to the port
// of a leftover port file: after a crash that port may belong to any other program. A child that exits
// with status 0 meanwhile handed the profile to another Chrome: the wait goes on for that one's
// endpoint and the browser is marked handed over, which decides how it is closed.
//
// Lives on: the calling task (the capture runner or the login flow), which it blocks for the
// launch or the close; waits run on the injected clock.
// Errors: qv::tiktok_capture::CaptureError "launch_failed" with the I/O error's text, "timeout"
// or "Chrome salió con " and the exit status. Closing never fails.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/tiktok_capture/browser/capture_error.hpp"
#include "qv/tiktok_capture/browser/cdp_client.hpp"
#include "qv/tiktok_capture/browser/chrome_process.hpp"

namespace qv::tiktok_capture {

struct LaunchOptions {
  std::filesystem::path chrome_path;
  std::filesystem::path profile_dir;  // "<data folder>/chrome-profile", kept between runs
  bool headless = false;
  bool no_sandbox = false;  // Chrome refuses to run as root with its sandbox
};

// Options for this machine: headless when asked or when there is no display (neither DISPLAY nor
// WAYLAND_DISPLAY set), no sandbox when the agent runs as root.
[[nodiscard]] LaunchOptions launch_options_for_host(std::filesystem::path chrome_path,
                                                    std::filesystem::path profile_dir, bool headless = false);

// "--user-data-dir=<profile>", "--remote-debugging-port=0", "--no-first-run",
// "--no-default-browser-check", "--disable-features=Translate",
// "--disable-blink-features=AutomationControlled", "--window-size=900,640", "--app=about:blank",
// then "--headless=new" and "--no-sandbox" when asked.
[[nodiscard]] std::vector<std::string> chrome_arguments(const LaunchOptions& options);

struct Browser {
  ChromeProcess process;
  CdpClient client;  // holds the event stream until it is taken
  bool handed_over = false;
};

[[nodiscard]] boost::asio::awaitable<std::expected<Browser, CaptureError>> chrome_launch(LaunchOptions options,
                                                                                         async::Clock& clock,
                                                                                         CdpOptions cdp = {});

// "Browser.close", then up to 10 s for the connection to close (handed over) or the child to
// exit; a child still running after that is closed quickly.
[[nodiscard]] boost::asio::awaitable<void> close_browser(Browser browser, async::Clock& clock);

// "Browser.close" for a handed-over browser whose connection is still open, then the child is
// killed if it still runs.
[[nodiscard]] boost::asio::awaitable<void> close_browser_quickly(Browser browser);

}  // namespace qv::tiktok_capture
