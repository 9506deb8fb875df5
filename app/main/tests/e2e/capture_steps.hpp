// tests/e2e/capture_steps.hpp - the steps of the capture end-to-end tests: sign in, observe, read the feed.
//
// `sign_in` logs in through the page and waits for the flags gate to allow observer mode;
// `start_observing` starts an observed capture of "rosa" and waits until it streams; `read_until`
// collects the page's capture events until a condition holds. `logs` is the agent's log text and
// `lines_with` counts its lines holding every part.
//
// Lives on: the test's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/bridge_socket.hpp"

namespace qv::app::main::e2e {

// The capture events the page received so far.
struct PageFeed {
  std::vector<nlohmann::json> statuses;  // "capture://status" payloads, in arrival order
  std::vector<nlohmann::json> items;     // the items of every "capture://events" array, in arrival order
  std::vector<nlohmann::json> others;    // every other event, whole

  // The texts of the comments, in arrival order.
  [[nodiscard]] std::vector<std::string> texts() const;
};

// Reads the page's events into `feed` until `done(feed)` holds (true) or the deadline passes or
// the agent stays silent for the bridge's read limit (false).
bool read_until(BridgeSocket& page, PageFeed& feed, const std::function<bool(const PageFeed&)>& done,
                std::chrono::milliseconds limit);

[[nodiscard]] std::function<bool(const PageFeed&)> last_status_is(std::string state);

// Signs in, then waits for the flags gate: first for its fetch to reach the cloud, then for the
// switch the answer turns on to show in the capture status.
void sign_in(BridgeSocket& page, const qv::testing::FakeCloud& cloud);

// Starts observing "rosa" and waits until the capture streams the live of `room`.
void start_observing(BridgeSocket& page, PageFeed& feed, const std::string& room, std::chrono::milliseconds limit);

[[nodiscard]] std::string logs(const std::filesystem::path& home_root);
[[nodiscard]] std::size_t lines_with(const std::string& log, const std::vector<std::string>& parts);

}  // namespace qv::app::main::e2e
