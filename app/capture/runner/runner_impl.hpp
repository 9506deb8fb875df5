// capture/runner/runner_impl.hpp - the capture runner's state, shared by its loop and its effects (private).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "capture/lifecycle/lifecycle_machine.hpp"
#include "capture/runner/capture_runner.hpp"
#include "capture/runner/page_probes.hpp"
#include "qv/tiktok_capture/capture_pipeline.hpp"
#include "qv/tiktok_capture/cdp_event.hpp"

namespace qv::app::capture::detail {

class Runner {
 public:
  explicit Runner(RunnerContext context);

  [[nodiscard]] boost::asio::awaitable<tiktok_capture::CaptureStatus> run(StopReceiver stop);

 private:
  using Inputs = std::deque<LifecycleInput>;

  // Loop (capture_runner.cpp).
  [[nodiscard]] boost::asio::awaitable<void> drain(Inputs& inputs);
  [[nodiscard]] boost::asio::awaitable<void> dispatch(const tiktok_capture::CdpEvent& event, Inputs& inputs);
  [[nodiscard]] boost::asio::awaitable<void> on_events_ended(Inputs& inputs);
  [[nodiscard]] boost::asio::awaitable<void> set_capture_state(std::string_view reason);
  [[nodiscard]] tiktok_capture::CaptureStatus snapshot();
  // Counts the events the browser dropped since the last look; true when a warning was due and
  // logged (at most one a second).
  [[nodiscard]] bool note_lost_events();

  // Effects (runner_exec.cpp).
  [[nodiscard]] boost::asio::awaitable<void> execute(const LifecycleEffect& effect, Inputs& inputs);
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> launch();
  [[nodiscard]] boost::asio::awaitable<std::optional<LifecycleInput>> attach();
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> check_cookies();
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> account_probe();
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> ownership_context();
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> ownership_decide(tiktok_capture::TikTokAccount account);
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> room_lookup(std::string unique_id);
  [[nodiscard]] boost::asio::awaitable<void> after_live_room(const std::string& room_id,
                                                             const std::optional<RoomOwner>& owner);
  [[nodiscard]] boost::asio::awaitable<void> reload();
  void start_pending_gift_catalogue();
  [[nodiscard]] boost::asio::awaitable<LifecycleInput> relaunch(std::int64_t delay_ms, std::uint8_t attempt);
  [[nodiscard]] boost::asio::awaitable<void> close();
  [[nodiscard]] boost::asio::awaitable<void> page_navigation(std::string url);
  [[nodiscard]] boost::asio::awaitable<void> ensure_origin();
  [[nodiscard]] std::unique_ptr<BrowserPort> take_browser();

  RunnerContext context_;
  async::Clock& clock_;
  LifecycleMachine machine_;
  tiktok_capture::PipelineContext pipeline_;

  std::unique_ptr<BrowserPort> browser_;
  std::shared_ptr<PagePort> page_;
  std::optional<DevToolsEvents> events_;
  std::deque<tiktok_capture::CdpEvent> backlog_;
  std::optional<std::string> last_gift_room_;
  std::optional<std::string> pending_gift_room_;  // to start once the live page is open
  std::optional<tiktok_capture::CaptureStatus> last_published_;
  bool page_navigated_ = false;
  bool user_id_fill_pending_ = false;
  std::uint64_t dropped_seen_ = 0;      // of the current browser
  std::uint64_t events_lost_ = 0;       // in this session, every browser
  std::uint64_t lost_unreported_ = 0;   // since the last warning
  std::optional<std::int64_t> lost_reported_at_ms_;
};

}  // namespace qv::app::capture::detail
