// tests/e2e/capture_steps.cpp - the shared capture steps over the bridge.
#include "tests/e2e/capture_steps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace qv::app::main::e2e {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

std::size_t flags_fetches(const qv::testing::FakeCloud& cloud) {
  std::size_t count = 0;
  for (const auto& request : cloud.requests()) count += request.path() == "/v1/flags/me" ? 1 : 0;
  return count;
}

}  // namespace

std::vector<std::string> PageFeed::texts() const {
  std::vector<std::string> seen;
  for (const json& item : items) {
    if (item["type"] == "comment") seen.push_back(item["text"].get<std::string>());
  }
  return seen;
}

bool read_until(BridgeSocket& page, PageFeed& feed, const std::function<bool(const PageFeed&)>& done,
                milliseconds limit) {
  const SteadyClock::time_point end = SteadyClock::now() + limit;
  while (!done(feed)) {
    if (SteadyClock::now() >= end) return false;
    json event;
    try {
      event = page.next_any_event();
    } catch (const std::runtime_error&) {
      return false;
    }
    if (event["event"] == "capture://status") {
      feed.statuses.push_back(event["payload"]);
    } else if (event["event"] == "capture://events") {
      for (const json& item : event["payload"]) feed.items.push_back(item);
    } else {
      feed.others.push_back(event);
    }
  }
  return true;
}

std::function<bool(const PageFeed&)> last_status_is(std::string state) {
  return [state = std::move(state)](const PageFeed& feed) {
    return !feed.statuses.empty() && feed.statuses.back()["state"] == state;
  };
}

void sign_in(BridgeSocket& page, const qv::testing::FakeCloud& cloud) {
  const std::size_t fetched_before = flags_fetches(cloud);
  const json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
  const SteadyClock::time_point end = SteadyClock::now() + milliseconds(15'000);
  while (flags_fetches(cloud) == fetched_before && SteadyClock::now() < end) {
    static_cast<void>(cloud.wait_for_requests(cloud.requests().size() + 1, milliseconds(1'000)));
  }
  ASSERT_GT(flags_fetches(cloud), fetched_before) << "the flags gate never asked the cloud";
  json status = page.invoke("capture_status");
  while (status["result"]["observerAllowed"] != true && SteadyClock::now() < end) status = page.invoke("capture_status");
  ASSERT_EQ(status["result"]["observerAllowed"], true) << status.dump();
}

void start_observing(BridgeSocket& page, PageFeed& feed, const std::string& room, milliseconds limit) {
  const json started = page.invoke("capture_start", {{"req", {{"mode", "observer"}, {"uniqueId", "rosa"}}}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  EXPECT_EQ(started["result"]["observer"], true);
  // Asked rather than only listened for: while Chrome starts on a busy machine the page may hear
  // nothing for longer than the bridge's read limit.
  const SteadyClock::time_point end = SteadyClock::now() + limit;
  json status = page.invoke("capture_status");
  while (status["result"]["state"] != "streaming" && SteadyClock::now() < end) status = page.invoke("capture_status");
  ASSERT_EQ(status["result"]["state"], "streaming") << "the capture never streamed";
  ASSERT_TRUE(read_until(page, feed, last_status_is("streaming"), limit)) << "the page never heard it stream";
  EXPECT_EQ(feed.statuses.back()["live"]["roomId"], room);
  EXPECT_EQ(feed.statuses.back()["live"]["uniqueId"], "rosa");
}

std::string logs(const std::filesystem::path& home_root) {
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(home_root / "data" / "Quorvane" / "logs")) {
    std::ifstream in(entry.path());
    text.append(std::istreambuf_iterator<char>(in), {});
  }
  return text;
}

std::size_t lines_with(const std::string& log, const std::vector<std::string>& parts) {
  std::size_t count = 0;
  std::size_t begin = 0;
  while (begin < log.size()) {
    std::size_t end = log.find('\n', begin);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + begin, end - begin);
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string_view::npos;
    count += all ? 1 : 0;
    begin = end + 1;
  }
  return count;
}

}  // namespace qv::app::main::e2e
