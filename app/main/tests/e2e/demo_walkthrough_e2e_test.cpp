// The README's first run, step by step, against quorvane-standins as `scripts/run --demo` starts
// them: the real agent (on the test's Xvfb display, test bridge) signs in with the account the
// stand-ins print, its cloud channel comes online, the synthetic Spanish voice is downloaded from
// the stand-ins' model hub and reads the live's chat aloud into a PulseAudio null sink, a profile
// made from the keyboard template and picked for the live presses "a" on every rose (seen by an X
// window of the test), an overlay of the top gifters shows a gifter in Chromium, the demo game key
// opens the local API, and after the live ends no upload batch is left pending and the profiles
// are in step with the cloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/testing/pulse_daemon.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/key_window.hpp"
#include "tests/e2e/local_http.hpp"
#include "tests/e2e/monitor_recording.hpp"

namespace qv::app::main::e2e {
namespace demo_walkthrough_e2e_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;  // the test's deadlines

const fs::path kChromium = "/usr/bin/chromium";
constexpr unsigned kRateHz = 48000;
constexpr float kAudible = 0.001F;  // about -60 dBFS; the null sink's silence is exact zeros
constexpr milliseconds kStepWait{90'000};
constexpr milliseconds kKeyWait{60'000};

// The "NAME=value" lines the stand-ins write once they serve.
std::map<std::string, std::string> read_facts(const fs::path& file) {
  std::map<std::string, std::string> facts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) facts[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return facts;
}

fs::path standins_program() {
  const char* set = std::getenv("QV_STANDINS_PROGRAM");
  return set != nullptr ? fs::path(set) : fs::path("quorvane-standins");
}

// Asks until `done` holds for the command's result or the limit passes; the last reply.
json ask_until(BridgeSocket& page, const std::string& command, const json& args,
               const std::function<bool(const json&)>& done, milliseconds limit = kStepWait) {
  const SteadyClock::time_point end = SteadyClock::now() + limit;
  json reply = page.invoke(command, args);
  while (!(reply["ok"] == true && done(reply["result"])) && SteadyClock::now() < end) {
    std::this_thread::sleep_for(milliseconds(100));
    reply = page.invoke(command, args);
  }
  return reply;
}

// What headless Chromium shows of `url` once its scripts have run for a few seconds.
std::string rendered_page(const std::string& url, const fs::path& profile) {
  const std::string command = kChromium.string() + " --headless --disable-gpu --no-first-run" +
                              " --disable-background-networking --disable-component-update --disable-sync" +
                              (geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir=" + profile.string() +
                              " --virtual-time-budget=8000 --dump-dom '" + url + "' 2>/dev/null";
  std::string dom;
  if (FILE* out = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, out)) > 0;) dom.append(chunk, n);
    pclose(out);
  }
  return dom;
}

// Every "nickname" text anywhere in `value`.
std::vector<std::string> nicknames_in(const json& value) {
  std::vector<std::string> found;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "nickname" && member.is_string() && !member.get<std::string>().empty()) found.push_back(member.get<std::string>());
      for (std::string& name : nicknames_in(member)) found.push_back(std::move(name));
    }
  } else if (value.is_array()) {
    for (const json& item : value) {
      for (std::string& name : nicknames_in(item)) found.push_back(std::move(name));
    }
  }
  return found;
}

class DemoWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
    keys_ = KeyWindow::open();
    ASSERT_NE(keys_, nullptr) << "no X display";
    const fs::path ready = home_.root() / "run" / "standins.env";
    standins_.emplace(AgentProcess::start(standins_program(), {"--ready-file", ready.string()}, {}));
    ASSERT_TRUE(wait_for_file(ready, milliseconds(30'000))) << "the stand-ins never said they serve";
    facts_ = read_facts(ready);
    for (const char* fact : {"QV_API_BASE_URL", "QV_TIKTOK_BASE_URL", "QV_OVERLAY_CDN_BASE_URL", "QV_VOICE_MODELS_BASE_URL",
                             "QV_DEMO_EMAIL", "QV_DEMO_PASSWORD", "QV_DEMO_LIVE", "QV_DEMO_GAME_KEY"}) {
      ASSERT_TRUE(facts_.contains(fact)) << "the ready file does not say " << fact;
    }
  }

  // The agent as scripts/run --demo starts it: every fact of the ready file in its environment.
  void start_agent() {
    std::map<std::string, std::string> env = home_.env(facts_["QV_API_BASE_URL"]);
    for (const auto& [name, value] : facts_) env[name] = value;
    env["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    env["PULSE_SERVER"] = pulse_.server();
    if (const char* display = std::getenv("DISPLAY")) env["DISPLAY"] = display;
    agent_.emplace(AgentProcess::start(agent_program(), {"--minimized"}, env));
    ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    page_.emplace(home_.bridge_file());
  }

  AgentHome home_{"qv-agent-demo-walkthrough"};
  qv::testing::PulseDaemon pulse_;
  std::unique_ptr<KeyWindow> keys_;
  std::optional<AgentProcess> standins_;
  std::map<std::string, std::string> facts_;
  std::optional<AgentProcess> agent_;
  std::optional<BridgeSocket> page_;
  std::uint16_t expected_port_ = 0;
};

TEST_F(DemoWalkthrough, TheReadmesFirstRunWorksAgainstTheStandIns) {
  const MonitorRecording recording(pulse_.folder() / "monitor.raw", kRateHz);
  qv::testing::ChildProcess parec = pulse_.record("qvtest.monitor", kRateHz, pulse_.folder() / "monitor.raw");
  ASSERT_NO_FATAL_FAILURE(start_agent());
  BridgeSocket& page = *page_;

  // 1. Sign in with the account the stand-ins print; the cloud channel comes online.
  const json wrong = page.invoke("auth_login", {{"email", facts_["QV_DEMO_EMAIL"]}, {"password", "not it"}});
  EXPECT_FALSE(wrong["ok"].get<bool>()) << wrong.dump();
  const json login = page.invoke("auth_login", {{"email", facts_["QV_DEMO_EMAIL"]}, {"password", facts_["QV_DEMO_PASSWORD"]}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
  const json channel = ask_until(page, "control_status", json::object(),
                                 [](const json& status) { return status["status"] == "connected_ws"; });
  EXPECT_EQ(channel["result"]["status"], "connected_ws") << channel.dump();

  // 2. The demo voice: the language is downloaded from the stand-ins' hub with progress and the
  // reader turned on.
  const json catalog = ask_until(page, "voice_models_status", json::object(),
                                 [](const json& status) { return status["catalog"]["origin"] == "remote"; });
  ASSERT_EQ(catalog["result"]["catalog"]["origin"], "remote") << catalog.dump();
  const std::uint64_t download = page.send_invoke("voice_language_download", {{"lang", "es"}});
  const json progress = page.next_event("voice://download");
  EXPECT_EQ(progress["payload"]["lang"], "es") << progress.dump();
  const json downloaded = page.reply_to(download);
  ASSERT_EQ(downloaded["result"]["state"], "ready") << downloaded.dump();
  const json reader = page.invoke("voice_reader_set", {{"settings", {{"reader", {{"enabled", true}, {"detect_lang", false}}}}}});
  ASSERT_EQ(reader["result"]["reader"]["enabled"], true) << reader.dump();

  // 3. A profile from the keyboard template, saved and picked for the live.
  const json made = page.invoke("live_profiles_template", {{"kind", "rose_key"}, {"lang", "es"}});
  ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
  const json saved = page.invoke("live_profiles_save", {{"profile", made["result"]}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const std::string profile_id = saved["result"]["profile_id"].get<std::string>();
  const json picked = page.invoke("live_profiles_set_active", {{"profileId", profile_id}});
  ASSERT_EQ(picked["result"]["reason"], "chosen") << picked.dump();

  // The local API on a port of the test's own (the user's is 17920), as the settings screen sets it.
  expected_port_ = free_port();
  ASSERT_TRUE(page.invoke("settings_set_local_api_port", {{"port", expected_port_}})["ok"].get<bool>());

  // 4. An overlay of the top gifters, as the overlays screen saves it: the stand-ins' agent state
  // turns overlays on, and their CDN's index names the built-in package.
  ASSERT_TRUE(page.invoke("state_refresh")["ok"].get<bool>());
  const json overlays = page.invoke("overlays_list");
  EXPECT_EQ(overlays["result"]["enabled"], true) << overlays.dump();
  EXPECT_EQ(overlays["result"]["obs_base"], facts_["QV_OVERLAY_CDN_BASE_URL"]);
  const json overlay = page.invoke(
      "overlays_save", {{"overlay", {{"id", 0}, {"name", "Top"}, {"kind", "top_gifters"}, {"style", "neon"}, {"title", ""},
                                     {"count", 3}}}});
  ASSERT_TRUE(overlay["ok"].get<bool>()) << overlay.dump();
  const std::uint16_t port = overlay["result"]["port"].get<std::uint16_t>();
  ASSERT_EQ(port, expected_port_);
  const int overlay_id = overlay["result"]["items"][0]["id"].get<int>();

  // 5. Capture the stand-ins' live as an observer.
  ASSERT_TRUE(ask_until(page, "capture_status", json::object(),
                        [](const json& status) { return status["observerAllowed"] == true; })["result"]["observerAllowed"] ==
              true);
  keys_->focus();
  const json started = page.invoke("capture_start", {{"req", {{"mode", "observer"}, {"uniqueId", facts_["QV_DEMO_LIVE"]}}}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  const json streaming = ask_until(page, "capture_status", json::object(),
                                   [](const json& status) { return status["state"] == "streaming"; });
  ASSERT_EQ(streaming["result"]["state"], "streaming") << streaming.dump();
  const MonitorRecording::Mark live_began = recording.mark();

  // A rose presses "a" in the focused window of this test.
  std::optional<KeySeen> press;
  const SteadyClock::time_point key_end = SteadyClock::now() + kKeyWait;
  while (!(press && press->key == "a" && press->pressed) && SteadyClock::now() < key_end) {
    press = keys_->next_key(milliseconds(5'000));
    if (!press) keys_->focus();
  }
  ASSERT_TRUE(press && press->key == "a") << "no rose pressed the key";
  // The live screen's "Now:" line follows the runs: the rose's run finishes completed.
  const json rose_rule = made["result"]["rules"][0]["rule_id"];
  json finished;
  for (int runs = 0; runs < 1'000 && !(finished["type"] == "run_finished" && finished["rule_id"] == rose_rule); ++runs) {
    finished = page.next_event("live_profiles://run")["payload"];
  }
  EXPECT_EQ(finished["outcome"], json({{"outcome", "completed"}})) << finished.dump();

  // The chat is read aloud: non-silent samples reach the sink's monitor.
  EXPECT_TRUE(recording.first_loud_after(live_began, kAudible, kStepWait).has_value()) << "nothing reached the sink";

  // The overlay page shows a gifter of the live in Chromium.
  std::vector<std::string> gifters;
  const json board = ask_until(page, "overlays_state", {{"id", overlay_id}}, [&gifters](const json& state) {
    gifters = nicknames_in(state);
    return !gifters.empty();
  });
  ASSERT_FALSE(gifters.empty()) << "the overlay never counted a gift: " << board.dump();
  const std::string dom = rendered_page(local_url(port, "/overlay/" + std::to_string(overlay_id)), home_.root() / "chromium");
  EXPECT_TRUE(std::any_of(gifters.begin(), gifters.end(), [&dom](const std::string& name) { return dom.find(name) != std::string::npos; }))
      << "the overlay page shows none of " << json(gifters).dump() << ": " << dom.substr(0, 3000);

  // The demo game key opens the local API to a game: the live's events, and once the game is in
  // play its configuration, which the agent fetches from the cloud.
  const std::vector<std::pair<std::string, std::string>> key = {{"x-api-key", facts_["QV_DEMO_GAME_KEY"]}};
  const LocalAnswer events = local_get(port, "/v1/events/poll?wait=0", key);
  EXPECT_EQ(events.status, 200) << events.raw;
  EXPECT_NE(events.body.find("\"events\""), std::string::npos) << events.body;
  EXPECT_EQ(local_get(port, "/v1/events/poll?wait=0", {{"x-api-key", "not-the-key"}}).status, 401);
  LocalAnswer config = local_get(port, "/v1/config", key);
  for (const SteadyClock::time_point end = SteadyClock::now() + kStepWait; config.status != 200 && SteadyClock::now() < end;) {
    std::this_thread::sleep_for(milliseconds(200));
    config = local_get(port, "/v1/config", key);
  }
  EXPECT_EQ(config.status, 200) << config.raw;

  // 6. The live ends: its batches are uploaded, and the profiles are in step with the cloud.
  ASSERT_TRUE(page.invoke("capture_stop")["ok"].get<bool>());
  const json uploads = ask_until(page, "sync_status", json::object(),
                                 [](const json& status) { return status["pendingBatches"] == 0 && !status["lastBatch"].is_null(); });
  EXPECT_EQ(uploads["result"]["pendingBatches"], 0) << uploads.dump();
  const json synced = page.invoke("live_profiles_sync_now");
  EXPECT_EQ(synced["result"]["mode"], "cloud") << synced.dump();

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent_->wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace demo_walkthrough_e2e_test
}  // namespace qv::app::main::e2e
