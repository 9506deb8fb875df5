// capture/runner/devtools_ports.hpp - the runner's Chrome ports over the real Chrome launch and DevTools client.
//
// `DevToolsChromeLauncher` starts the system's Chrome on the agent's profile (headless when asked
// or when there is no display, without the sandbox when running as root) and connects to it; the
// browser and page it gives forward every call to the capture component's Chrome and page
// control functions unchanged. `devtools_gift_catalogue` starts, for a page of such a browser, the
// task that fetches the room's regional gift list from `webcast_origin` when the ownership port
// says an upload is due, and hands the catalogue to the port; nobody waits for it.
//
// Lives on: the runner task owns the launcher's browsers; the clock must outlive them.
// Errors: qv::tiktok_capture::CaptureError, as the component gives them.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "capture/runner/browser_port.hpp"
#include "qv/async/clock.hpp"
#include "qv/tiktok_capture/browser/cdp_client.hpp"

namespace qv::app::capture {

class DevToolsChromeLauncher final : public ChromeLauncher {
 public:
  explicit DevToolsChromeLauncher(async::Clock& clock, tiktok_capture::CdpOptions cdp = {}) : clock_(clock), cdp_(cdp) {}

  [[nodiscard]] boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> launch(
      LaunchSettings settings) override;

 private:
  async::Clock& clock_;
  tiktok_capture::CdpOptions cdp_;
};

[[nodiscard]] GiftCatalogueStart devtools_gift_catalogue(boost::asio::any_io_executor executor,
                                                         std::string webcast_origin);

}  // namespace qv::app::capture
