// The real quorvane-agent on an X display firing a live profile's rules: the fake cloud hands it a
// profile that presses "a" on a comment "hola" (input on, any target) and allows live actions; the
// agent observes a live on the local stand-in for the TikTok web, a comment frame pushed there
// makes the focused window of this test receive the key through XTest, the run finishes
// completed, and an emergency stop during a 10 s hold of "b" releases the key at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"
#include "tests/e2e/key_window.hpp"

namespace qv::app::main::e2e {
namespace live_profiles_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace webcast = qv::testing::webcast;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

const fs::path kChromium = "/usr/bin/chromium";
constexpr const char* kRoom = "7350000000000000002";
// The same digits as kRoom, as a number for the chat frames while the string form names the room
// to the site and the observer. The two must change together; the value still fits a signed 64-bit
// integer.
constexpr std::int64_t kRoomNumber = 7350000000000000002;
constexpr milliseconds kLiveWait{60'000};
constexpr milliseconds kKeyWait{10'000};

const webcast::UserFields kViewer{.id = 5, .nickname = "Vi", .username = "viewer5"};

// Builds a frame holding a single chat message from kViewer in the test's room. The test passes a
// new `id` for each comment: 200, 201, 202.
std::string chat(std::int64_t id, const std::string& text) {
  return webcast::msg_frame(
      {{"WebcastChatMessage",
        webcast::chat_message({.base = {.message_id = id, .room_id = kRoomNumber}, .user = kViewer, .content = text})}});
}

// The arguments are pasted into the JSON unescaped, so they must already be valid inside it.
// `params` is the inside of an object: `"keys": "a"` becomes `{"keys": "a"}`. `id` also serves as
// the rule's name, and with a cooldown of 0 no waiting time is set between firings.
std::string key_rule(const std::string& id, const std::string& word, const std::string& params) {
  return R"({"rule_id": ")" + id + R"(", "name": ")" + id + R"(", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
         R"( "trigger": {"type": "comment", "match": "contains", "text": ")" + word + R"(", "case_sensitive": false},)"
         R"( "actions": [{"action_key": "keys.press", "params": {)" + params + "}}]}";
}

// Neither trigger word contains the other, so a comment with one of them matches a single rule.
// The 10000 ms hold leaves ample time to send the stop while "b" is still down. The profile id and
// version must agree with the list the fixture serves.
const std::string kProfile =
    R"({"schema": "live-profile/v1", "profile_id": "p-1", "profile_version": 2, "name": "Teclas", "games": [],)"
    R"( "input": {"enabled": true, "target": {"kind": "any", "value": ""}}, "rules": [)" +
    key_rule("hola", "hola", R"("keys": "a")") + ", " + key_rule("mantener", "mantener", R"("keys": "b", "hold_ms": 10000)") +
    "]}";

// Asks until `done` holds for the command's result or the limit passes; the last reply.
json ask_until(BridgeSocket& page, const std::string& command, const json& args,
               const std::function<bool(const json&)>& done, milliseconds limit) {
  const SteadyClock::time_point end = SteadyClock::now() + limit;
  // The command is sent at least once, even with a limit of zero. `done` sees a result only when
  // the reply is ok, and the last reply may still fail it, so callers assert the condition again.
  json reply = page.invoke(command, args);
  while (!(reply["ok"] == true && done(reply["result"])) && SteadyClock::now() < end) reply = page.invoke(command, args);
  return reply;
}

// The next "live_profiles://run" run_finished, skipping the other events.
json next_finished(BridgeSocket& page) {
  // Events are consumed as they are read, so a second call returns the finish of a later run, not
  // the same one again.
  for (;;) {
    json run = page.next_event("live_profiles://run");
    if (run["payload"]["type"] == "run_finished") return run["payload"];
  }
}

class LiveProfilesE2e : public ::testing::Test {
 protected:
  // The cloud's answers are all set here, before the test starts the agent, so its first requests
  // already find them.
  LiveProfilesE2e() : env_(home_.env(cloud_.base_url())) {
    env_["QV_TIKTOK_BASE_URL"] = site_.base_url();
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    // Passes the test's own display on, so that the agent's key presses can reach the window
    // opened by this process.
    if (const char* display = std::getenv("DISPLAY")) env_["DISPLAY"] = display;
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
    // "s1" is the mark the test waits for: once the agent reports it, the state carrying the
    // live_actions flag has arrived.
    cloud_.on("GET", "/v1/agent/state")
        .reply(200, R"({"state_version":"s1","server_time":"t","flags":{"live_actions":true},)"
                    R"("update_policy":{"min_supported_version":"0.1.0"},"games":{"version":"g","count":0}})");
    cloud_.on("GET", "/v1/live-profiles").reply(200, R"({"items":[{"profile_id":"p-1","profile_version":2}]})");
    cloud_.on("GET", "/v1/live-profiles/p-1").reply(200, R"({"profile":)" + kProfile + "}");
    cloud_.on("POST", "/v1/auth/logout").reply(204);
  }

  // Members are built in declaration order, and env_ is made from cloud_ and home_, so it must
  // stay below both.
  qv::testing::FakeCloud cloud_;
  qv::testing::FakeLive site_;
  AgentHome home_{"qv-agent-live-profiles-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(LiveProfilesE2e, AHolaCommentPressesTheKeyAndAnEmergencyStopReleasesAHeldOne) {
  // A missing Chromium skips the test, while a missing display below fails it.
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  std::unique_ptr<KeyWindow> keys = KeyWindow::open();
  ASSERT_NE(keys, nullptr) << "no X display";
  site_.set_live("rosa", "7001", kRoom);
  // The capture streams from the socket's first frame on; this one matches no rule.
  site_.set_opening_frames({chat(200, "buenas tardes")});
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  // The bridge file must exist before this, hence the wait above.
  BridgeSocket page(home_.bridge_file());

  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  // The profile can only be chosen once the agent lists it, which may take a while after sign-in.
  const json listed = ask_until(page, "live_profiles_list", json::object(),
                                [](const json& list) { return list.size() == 1; }, kLiveWait);
  ASSERT_EQ(listed["result"].size(), 1u) << listed.dump();
  const json chosen = page.invoke("live_profiles_set_active", {{"profileId", "p-1"}});
  ASSERT_EQ(chosen["result"]["reason"], "chosen") << chosen.dump();
  const json state = ask_until(page, "state_status", json::object(),
                               [](const json& status) { return status["state_version"] == "s1"; }, kLiveWait);
  ASSERT_EQ(state["result"]["state_version"], "s1") << state.dump();
  const json permission = page.invoke("live_profiles_permission_request");
  EXPECT_EQ(permission["result"], json({{"state", "not_needed"}, {"hint_code", nullptr}}));

  PageFeed feed;
  ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, kLiveWait));
  // Comments are pushed only after the agent reports itself armed.
  const json armed = ask_until(page, "live_profiles_status", json::object(),
                               [](const json& status) { return status["armed"] == true; }, kLiveWait);
  ASSERT_EQ(armed["result"]["armed"], true) << armed.dump();
  EXPECT_EQ(armed["result"]["orchestrator"]["profile_id"], "p-1");

  // XTest input goes to whichever window has the focus, so this one must take it before the
  // comment is pushed.
  keys->focus();
  // Taken before the push, so the printed latency covers the whole path from frame to key event.
  const SteadyClock::time_point pushed = SteadyClock::now();
  ASSERT_EQ(site_.push_frame(chat(201, "¡hola a todos!")), 1u);
  const std::optional<KeySeen> press = keys->next_key(kKeyWait);
  ASSERT_TRUE(press.has_value()) << "the key never reached the focused window";
  EXPECT_EQ(press->key, "a");
  EXPECT_TRUE(press->pressed);
  // Reading the release here also clears it from the queue, so the next key event seen belongs to
  // the "b" rule.
  const std::optional<KeySeen> release = keys->next_key(kKeyWait);
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->key, "a");
  EXPECT_FALSE(release->pressed);
  std::printf("comment-to-key latency: %.1f ms\n", std::chrono::duration<double, std::milli>(press->at - pushed).count());
  const json finished = next_finished(page);
  EXPECT_EQ(finished["rule_id"], "hola");
  EXPECT_EQ(finished["outcome"], json({{"outcome", "completed"}}));

  ASSERT_EQ(site_.push_frame(chat(202, "mantener")), 1u);
  // Waiting for the press makes sure the key is down before the stop is sent.
  const std::optional<KeySeen> held = keys->next_key(kKeyWait);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->key, "b");
  EXPECT_TRUE(held->pressed);
  const SteadyClock::time_point asked = SteadyClock::now();
  // Sent without waiting for the reply, so the test can read the key release first; `stop` fetches
  // that reply later.
  const std::uint64_t stop = page.send_invoke("live_profiles_emergency_stop");
  const std::optional<KeySeen> let_go = keys->next_key(kKeyWait);
  ASSERT_TRUE(let_go.has_value());
  EXPECT_EQ(let_go->key, "b");
  EXPECT_FALSE(let_go->pressed);
  const double released_ms = std::chrono::duration<double, std::milli>(let_go->at - asked).count();
  std::printf("emergency stop to key release: %.1f ms\n", released_ms);
  // The bound is far below the 10 s hold, so a release within it comes from the stop and not from
  // the hold running out.
  EXPECT_LE(released_ms, 100.0);
  const json stopped = page.reply_to(stop);
  // Only the held run counts, as the "hola" run had already finished.
  EXPECT_EQ(stopped["result"]["cancelled"], 1) << stopped.dump();
  const json dropped = next_finished(page);
  EXPECT_EQ(dropped["outcome"], json({{"outcome", "dropped"}, {"reason", "stopped"}}));

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace live_profiles_e2e_test
}  // namespace qv::app::main::e2e
