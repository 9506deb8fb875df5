// tests/service_fixture.hpp - a capture service on a test loop and a virtual clock, over the fake browser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/service/capture_service.hpp"
#include "fake_browser.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/test_loop.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::capture::testing {

using tiktok_capture::CaptureStatus;

// A Chrome that never finishes starting.
class HangingLauncher final : public ChromeLauncher {
 public:
  boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> launch(LaunchSettings) override {
    co_await never_.wait();
    co_return std::unexpected(CaptureError::launch_failed("timeout"));
  }

 private:
  async::Notify never_;
};

class ServiceFixture {
 public:
  explicit ServiceFixture(std::size_t bus_capacity = 10'000,
                          std::shared_ptr<ChromeLauncher> chrome = nullptr)
      : clock(1'797'268'805'123, 1'000'000), bus(bus_capacity), receiver(loop.finish(bus.subscribe())) {
    site->rooms = {live_room("7312")};
    CaptureServiceOptions options;
    options.executor = loop.io.get_executor();
    options.clock = &clock;
    options.bus = bus;
    options.gate = gate;
    options.settings.tiktok_origin = "https://tt.test";
    options.ports.launcher = chrome ? std::move(chrome) : launcher;
    options.ports.ownership = std::make_shared<AcceptAllOwnership>();
    options.locate_chrome = [this]() -> std::expected<std::filesystem::path, std::vector<std::string>> {
      if (chrome_missing) return std::unexpected(std::vector<std::string>{"/usr/bin/chromium", "/opt/google/chrome/chrome"});
      return std::filesystem::path("/usr/bin/chromium");
    };
    service.emplace(std::move(options));
  }

  ServiceFixture(const ServiceFixture&) = delete;
  ServiceFixture& operator=(const ServiceFixture&) = delete;
  // A session still running is stopped, so that its runner ends before the loop goes away.
  ~ServiceFixture() {
    auto stopping = loop.start(service->stop());
    loop.run();
    if (!stopping.done()) advance(2 * kStopGraceMs + kPublishBoundMs);
  }

  std::expected<CaptureStatus, CaptureError> start(CaptureMode mode, std::optional<std::string> handle = std::nullopt) {
    auto result = loop.finish(service->start(StartCaptureRequest{mode, std::move(handle)}));
    loop.run();
    return result;
  }
  CaptureStatus stop() { return loop.finish(service->stop()); }

  // Statuses published since the last call, by state name.
  std::vector<std::string> published() {
    std::vector<std::string> names;
    while (auto event = receiver.try_recv()) {
      if (const auto* s = std::get_if<CaptureStatus>(&**event)) names.emplace_back(tiktok_capture::as_str(s->state));
    }
    return names;
  }

  void advance(std::int64_t ms) {
    for (std::int64_t done = 0; done < ms; done += 500) {
      clock.advance(500);
      loop.run();
    }
  }

  log::ScopedCapture capture;
  async::testing::Loop loop;
  async::VirtualClock clock;
  tiktok_capture::CaptureBus bus;
  tiktok_capture::CaptureBus::Receiver receiver;
  CaptureGate gate;
  std::shared_ptr<FakeSite> site = std::make_shared<FakeSite>();
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>(site);
  bool chrome_missing = false;
  std::optional<CaptureService> service;
};

}  // namespace qv::app::capture::testing
