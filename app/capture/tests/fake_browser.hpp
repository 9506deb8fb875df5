// tests/fake_browser.hpp - in-memory Chrome, page and ownership ports for the capture runner tests.
//
// The fake site answers the account probe and the room lookup from scripted replies, pushes
// "Page.loadEventFired" after every navigation, and lets a test push DevTools events (webcast
// socket, frames) or end the event stream as if Chrome had gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/runner/browser_port.hpp"
#include "capture/runner/ownership_port.hpp"
#include "capture/runner/page_probes.hpp"
#include "qv/text/encoding.hpp"

namespace qv::app::capture::testing {

using tiktok_capture::CdpEvent;

// What the fake TikTok site answers, shared by every browser the launcher makes.
struct FakeSite {
  std::vector<Cookie> cookies;
  std::optional<FetchResponse> account = FetchResponse{200, R"({"data":{"error_code":13}})"};
  std::deque<FetchResponse> rooms;  // one per lookup; the last repeats
  std::vector<std::string> calls;   // "navigate:<url>", "fetch:account", "fetch:room", "reload", "cookies"
};

inline FetchResponse live_room(const std::string& room, const std::string& handle = "rosa") {
  return {200, R"({"data":{"user":{"status":2,"roomId":")" + room + R"(","id":"7001","uniqueId":")" + handle + R"("}}})"};
}
inline FetchResponse not_live_room() { return {200, R"({"data":{"user":{"status":4}}})"}; }

class FakePage final : public PagePort {
 public:
  FakePage(std::shared_ptr<FakeSite> site, async::QueueSender<CdpEvent> events)
      : site_(std::move(site)), events_(std::move(events)) {}

  std::string target_id() const override { return "T1"; }
  std::string session_id() const override { return "S1"; }

  boost::asio::awaitable<std::expected<std::vector<Cookie>, CaptureError>> cookies(std::string) override {
    site_->calls.emplace_back("cookies");
    co_return site_->cookies;
  }
  boost::asio::awaitable<std::expected<void, CaptureError>> navigate(std::string url) override {
    site_->calls.push_back("navigate:" + url);
    (void)events_.try_send(CdpEvent{"Page.loadEventFired", "S1", json::Value::object()});
    co_return std::expected<void, CaptureError>{};
  }
  boost::asio::awaitable<std::expected<void, CaptureError>> command(std::string method, json::Value) override {
    site_->calls.push_back(method == "Page.reload" ? "reload" : method);
    co_return std::expected<void, CaptureError>{};
  }
  boost::asio::awaitable<std::expected<FetchResponse, CaptureError>> fetch(std::string expression, std::int64_t) override {
    if (expression == account_probe_expression()) {
      site_->calls.emplace_back("fetch:account");
      if (!site_->account) co_return std::unexpected(CaptureError::cdp_timeout("Runtime.evaluate"));
      co_return *site_->account;
    }
    site_->calls.emplace_back("fetch:room");
    if (site_->rooms.empty()) co_return std::unexpected(CaptureError::cdp_timeout("Runtime.evaluate"));
    FetchResponse reply = site_->rooms.front();
    if (site_->rooms.size() > 1) site_->rooms.pop_front();
    co_return reply;
  }

 private:
  std::shared_ptr<FakeSite> site_;
  async::QueueSender<CdpEvent> events_;
};

struct BrowserRecord {
  // Queues an event as the DevTools client does: one that finds the stream full is dropped and
  // counted.
  void deliver(CdpEvent event) {
    if (events && events->try_send(std::move(event)) == async::TrySend::Full) ++dropped;
  }
  // Ends the DevTools event stream, as when Chrome goes away.
  void lose() {
    if (events) events->close();
    events.reset();
  }

  std::optional<async::QueueSender<CdpEvent>> events;
  ChromeExit exit = ChromeExit::Running;
  std::uint64_t dropped = 0;
  bool closed = false;
  bool closed_quickly = false;
};

class FakeBrowser final : public BrowserPort {
 public:
  FakeBrowser(std::shared_ptr<FakeSite> site, std::shared_ptr<BrowserRecord> record, std::size_t event_capacity)
      : site_(std::move(site)), record_(std::move(record)) {
    auto [tx, rx] = async::bounded<CdpEvent>(event_capacity);
    record_->events.emplace(tx);
    page_events_.emplace(std::move(tx));
    receiver_.emplace(std::move(rx));
  }

  std::optional<DevToolsEvents> take_events() override { return std::exchange(receiver_, std::nullopt); }
  boost::asio::awaitable<std::expected<std::shared_ptr<PagePort>, CaptureError>> open_page() override {
    co_return std::make_shared<FakePage>(site_, *page_events_);
  }
  std::vector<std::string> methods_used() const override { return {"Page.enable", "Target.getTargets"}; }
  bool connection_closed() const override { return !record_->events.has_value(); }
  std::uint64_t dropped_events() const override { return record_->dropped; }
  boost::asio::awaitable<ChromeExit> wait_for_exit(std::int64_t) override { co_return record_->exit; }
  boost::asio::awaitable<void> close() override {
    record_->closed = true;
    record_->lose();
    co_return;
  }
  boost::asio::awaitable<void> close_quickly() override {
    record_->closed_quickly = true;
    record_->lose();
    co_return;
  }

 private:
  std::shared_ptr<FakeSite> site_;
  std::shared_ptr<BrowserRecord> record_;
  std::optional<async::QueueSender<CdpEvent>> page_events_;
  std::optional<DevToolsEvents> receiver_;
};

class FakeLauncher final : public ChromeLauncher {
 public:
  explicit FakeLauncher(std::shared_ptr<FakeSite> site) : site_(std::move(site)) {}

  boost::asio::awaitable<std::expected<std::unique_ptr<BrowserPort>, CaptureError>> launch(LaunchSettings settings) override {
    launched_with.push_back(settings.chrome_path.string());
    if (fail_next > 0) {
      --fail_next;
      co_return std::unexpected(CaptureError::launch_failed("timeout"));
    }
    browsers.push_back(std::make_shared<BrowserRecord>());
    co_return std::make_unique<FakeBrowser>(site_, browsers.back(), event_capacity);
  }

  // The page events of the latest browser.
  async::QueueSender<CdpEvent>& events() { return *browsers.back()->events; }

  std::vector<std::string> launched_with;
  std::vector<std::shared_ptr<BrowserRecord>> browsers;
  int fail_next = 0;
  std::size_t event_capacity = 10'000;  // of each browser's event stream

 private:
  std::shared_ptr<FakeSite> site_;
};

class FakeOwnership final : public OwnershipPort {
 public:
  boost::asio::awaitable<LinkContext> link_context() override { co_return context; }
  boost::asio::awaitable<OwnershipDecision> cached_ownership(tiktok_capture::TikTokAccount) override { co_return decision; }
  boost::asio::awaitable<void> fill_user_id(std::string handle, std::string user_id) override {
    filled.push_back(handle + "=" + user_id);
    co_return;
  }

  LinkContext context;
  OwnershipDecision decision{OwnershipDecision::Taken{}};
  std::vector<std::string> filled;
};

// DevTools events of the live page's webcast socket.
inline CdpEvent socket_created() {
  return CdpEvent{"Network.webSocketCreated", "S1",
                  json::Value{{"requestId", "R1"}, {"url", "wss://push.tt.test/webcast/im/push/v2/"}}};
}
inline CdpEvent socket_frame(const std::string& frame_bytes) {
  return CdpEvent{"Network.webSocketFrameReceived", "S1",
                  json::Value{{"requestId", "R1"},
                              {"response", {{"opcode", 2}, {"payloadData", text::base64_encode(text::as_bytes(frame_bytes))}}}}};
}

}  // namespace qv::app::capture::testing
