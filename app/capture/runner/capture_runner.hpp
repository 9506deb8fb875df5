// capture/runner/capture_runner.hpp - the task that runs one capture session.
//
// The runner owns the session's state machine, its Chrome, its page and the pipeline's live
// state. It feeds the machine one input at a time ("start" first), runs the effects each input
// asks for one after another, queues the inputs they produce, and between inputs waits for the
// first of: the stop signal (a value, or its sender dropped), the next DevTools event, and its
// one-second tick (first tick at once; ticks missed while busy are skipped). The stop signal is
// looked at first; events and the tick take turns, so neither starves the other. Events that
// arrived while an effect waited are handled first, in order. After every input the status
// snapshot is rebuilt, stored in the shared cell and published on the bus when it changed
// ("capture.state.changed" logged when the state did). When the session is idle or ended the
// runner closes Chrome, publishes the final status (reason "finished") and returns it.
//
// Own sessions start the gift-catalogue task once per live room, right after the live page has
// been opened (a page fetch begun before that navigation would be cut off by it). A room lookup
// that reveals the numeric id of a manually linked handle records it once through the ownership
// port.
//
// DevTools events that Chrome's connection dropped because the runner fell behind (a bus
// subscriber that stopped reading holds the runner up) are counted between inputs: a warning
// "capture.devtools.events_lost" (count since the last one, total of the session) goes out at
// most once a second, and while the machine has no error of its own the status's last error says
// how many were lost ("se perdieron N eventos de Chrome").
//
// Log records: "capture.state.changed" (info; from, to, reason), "capture.chrome.launch_failed"
// (warning; code), "capture.page.prepare_failed" (warning; code), "capture.chrome.relaunch"
// (info; attempt), and the machine's ownership records.
//
// Lives on: one task of the runtime per session; nothing else touches the runner's state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "capture/runner/browser_port.hpp"
#include "capture/runner/ownership_port.hpp"
#include "capture/runner/shared_cells.hpp"
#include "qv/async/clock.hpp"
#include "qv/async/queue.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"
#include "qv/tiktok_capture/capture_status.hpp"

namespace qv::app::capture {

inline constexpr std::string_view kDefaultTiktokOrigin = "https://www.tiktok.com";
inline constexpr std::int64_t kRunnerTickMs = 1'000;
inline constexpr std::int64_t kChromeExitWaitMs = 1'000;
inline constexpr std::int64_t kPageLoadWaitMs = 10'000;

struct RunnerSettings {
  LaunchSettings launch;
  std::string tiktok_origin = std::string(kDefaultTiktokOrigin);  // scheme and host of the TikTok web
  std::string cloud_base_url;  // prefixes the default avatar and gift picture links
};

struct RunnerPorts {
  std::shared_ptr<ChromeLauncher> launcher;
  std::shared_ptr<OwnershipPort> ownership;
  GiftCatalogueStart start_gift_catalogue;  // may be empty: no catalogue is fetched
};

// The stop signal: sending a value or dropping the sender stops the session.
using StopSender = async::QueueSender<bool>;
using StopReceiver = async::QueueReceiver<bool>;

struct RunnerContext {
  RunnerSettings settings;
  RunnerPorts ports;
  bool observer = false;
  std::optional<std::string> unique_id;  // observer sessions: the normalised handle
  tiktok_capture::CaptureBus bus;
  std::shared_ptr<StatusCell> status;
  std::shared_ptr<MethodNames> methods;
  async::Clock* clock = nullptr;  // must outlive the task
};

// Runs the session to its end and returns the final snapshot.
[[nodiscard]] boost::asio::awaitable<tiktok_capture::CaptureStatus> capture_runner_task(RunnerContext context,
                                                                                      StopReceiver stop);

}  // namespace qv::app::capture
