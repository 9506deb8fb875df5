// Tests of the command table of this build: the registered names and a few calls end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "main/agent.hpp"
#include "main/agent_areas.hpp"
#include "main/later_areas.hpp"
#include "qv/json/json.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/key_resolution_store.hpp"
#include "qv/shell/headless_shell.hpp"
#include "qv/text/ids.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::main {
namespace agent_commands_test {
namespace {

namespace fs = std::filesystem;

// Exercises the command table of a headless agent, from the registered names to the JSON each
// command sends back. A test builds a TestAgent, queues its calls inside the shell's run callback,
// usually after setup, and collects the answers in a vector. The last call quits the agent so that
// the run can end. The agent is then finished before the first assertion, because a failed ASSERT
// leaves the test at once and would otherwise skip the shutdown and the removal of the folder.
// Expectations address answers by index, so inserting a call shifts the indexes of those after it.
struct Answer {
  bool ok = false;
  json::Value body;
  std::string text;  // the body as sent
};

// Calls `name` through the agent's table on the main thread and waits for the answer.
Answer call(const Agent& agent, std::string name, std::string args = "{}") {
  // Held by a shared pointer so that the reply callback can be copied, which a promise itself
  // cannot, and so that it stays alive until the reply arrives.
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  qv::shell::CommandCall command(std::move(name), std::move(args), "main", [promise](bool ok, std::string body) {
    // Keeps both the parsed body and the exact text: the first for looking up fields, the second
    // for checks on key order. The body must be valid JSON, as the parsed value is taken without a
    // check.
    promise->set_value(Answer{ok, json::read_text<json::Value>(body).value(), body});
  });
  // A name the table does not know is never answered, so waiting on the future would hang; a fixed
  // failure is returned instead.
  if (!agent.commands().dispatch(command)) return Answer{false, json::Value("unknown"), "unknown"};
  // Waits without a time limit and holds the calling thread, so an asynchronous command has to be
  // able to answer from another thread.
  return answer.get();
}

// A headless agent under a fresh temporary root, named after its test ("qv-agent-<name>-<pid>",
// "com.quorvane.agent.<name>-test"), with a small runtime, no log file and its commands
// installed. `finish` shuts the agent down and removes the root.
struct TestAgent {
  // The members are initialised in their declared order: root and config must come before the
  // agent because `options` reads both, and the shell must exist before the agent that refers to
  // it. Reordering the fields would read unbuilt values. Commands are installed here, but setup is
  // left to each test, so a test can also call a command before the state exists.
  TestAgent(const std::string& name, LaterAreas areas)
      : root(fresh_root(name)), config(shell_config(name)), shell(config), agent(shell, options(std::move(areas))) {
    agent.install({});
  }

  void finish() {
    // Shut down first, so the agent is done with its database and folders before they are deleted.
    agent.shutdown();
    fs::remove_all(root);
  }

  fs::path root;
  qv::shell::ShellConfig config;
  qv::shell::HeadlessShell shell;
  Agent agent;

 private:
  static fs::path fresh_root(const std::string& name) {
    // The process id keeps test processes running at the same time apart, and the removal clears
    // what an earlier run with the same id may have left. The folder is not created here; the core
    // step does that.
    fs::path path = fs::temp_directory_path() / ("qv-agent-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    return path;
  }

  static qv::shell::ShellConfig shell_config(const std::string& name) {
    qv::shell::ShellConfig made;
    made.identity = {"Quorvane", "com.quorvane.agent." + name + "-test", "0.1.44153"};
    made.single_instance = false;
    // Parsed into the launch options below; a minimized launch keeps the main window step from
    // showing a window.
    made.args = {"agent", "--minimized"};
    return made;
  }

  [[nodiscard]] AgentOptions options(LaterAreas areas) const {
    AgentOptions made;
    made.version = "0.1.44153";
    // A loopback address, so calls to the API base stay on this machine. The first test also
    // expects `app_info` to report it unchanged.
    made.api_base_url = "http://127.0.0.1:9";
    made.root = root;
    made.launch = app::shell::parse_launch_options(config.args);
    made.runtime = async::RuntimeOptions{2, 2};
    made.file_logging = false;
    made.areas = std::move(areas);
    return made;
  }
};

// Uses inert areas, so the names are checked apart from the services behind them: a command stays
// registered even when its service is absent and it can only answer an error. The calls then
// follow the agent from before setup to its exit.
TEST(AgentCommands, TheCommandsOfThisBuildAnswerThroughTheTable) {
  TestAgent test("commands", inert_areas());
  qv::shell::HeadlessShell& shell = test.shell;
  Agent& agent = test.agent;

  // These commands must be marked synchronous. The voice test text and three bridge commands
  // further down join them, which makes 18 + 1 + 3 = 22 synchronous names.
  const std::vector<std::string> sync_names = {"app_info", "app_open_url", "app_quit_now", "auth_session",
                                               "capture_link_tiktok_cancel", "capture_status", "connectivity_retry",
                                               "control_status", "state_status",
                                               "connectivity_status", "deeplink_take_pending",
                                               "diagnostics_open_logs_dir", "diagnostics_report_ui_panic",
                                               "diagnostics_system_info", "problems_list", "rules_set_unsaved",
                                               "live_profiles_template", "live_profiles_catalog"};
  for (const std::string& name : sync_names) EXPECT_TRUE(agent.commands().is_sync(name)) << name;
  // For these names both halves matter: a missing command is not synchronous either, so checking
  // only that would let an unregistered name pass.
  for (const char* name : {"account_change_email", "account_delete", "account_links_get", "account_overview",
                           "account_resend_verification", "account_roblox_link_set", "account_roblox_lookup",
                           "account_preferences_get", "account_tiktok_link_delete", "account_tiktok_manual_set",
                           "account_verification_status", "api_status", "auth_change_password", "auth_forgot_password", "auth_login", "auth_logout",
                           "auth_refresh_session", "auth_register", "capture_link_tiktok", "capture_open_login", "capture_start",
                           "capture_stop", "controls_open", "controls_save",
                           "diagnostics_export", "live_profiles_active", "live_profiles_delete",
                           "local_api_check_key", "local_api_forget_key", "local_api_keys", "local_api_snapshot",
                           "live_profiles_duplicate", "live_profiles_get", "live_profiles_list", "live_profiles_save",
                           "live_profiles_set_active", "live_profiles_set_live_game", "live_profiles_settings_get",
                           "live_profiles_settings_set", "live_profiles_sync_now", "live_profiles_status",
                           "live_profiles_activity", "live_profiles_detect_target", "live_profiles_permission_request",
                           "live_profiles_clear_queue", "live_profiles_cancel_run", "live_profiles_emergency_stop",
                           "live_profiles_test_mode_set", "live_profiles_test_fire", "live_profiles_test_cancel", "live_profiles_export",
                           "live_profiles_import", "live_profiles_check_sound", "live_profiles_preview_sound",
                           "live_profiles_pick_sound", "preferences_get",
                           "preferences_set_language", "preferences_set_theme", "rules_editor_open", "rules_gifts",
                           "rules_preview", "rules_reset", "rules_save", "rules_test_event", "rules_validate",
                           "settings_get",
                           "settings_set_autostart", "settings_set_local_api_port", "state_refresh", "sync_retry_now",
                           "sync_status"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"voice_action_cancel", "voice_action_engine_loaded", "voice_action_play",
                           "voice_action_play_file", "voice_action_play_stream", "voice_action_prepare",
                           "voice_action_prepare_file", "voice_action_warm_engine", "voice_benchmark",
                           "voice_benchmark_cancel", "voice_benchmark_last", "voice_calibrate", "voice_credits",
                           "voice_devices", "voice_input_devices", "voice_live_profile_apply", "voice_output_devices",
                           "voice_queue_clear", "voice_reader_get", "voice_reader_pause", "voice_reader_resume",
                           "voice_reader_set", "voice_say", "voice_skip", "voice_speed_set", "voice_volume_set",
                           "voice_simulate_chat", "voice_simulate_status", "voice_simulate_stop",
                           "voice_status"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"voice_catalog_refresh", "voice_language_cancel", "voice_language_delete",
                           "voice_language_download", "voice_languages", "voice_models_download", "voice_models_status",
                           "voice_moderation_preview", "voice_preset_activate", "voice_preset_delete",
                           "voice_preset_preview", "voice_preset_save", "voice_preset_template", "voice_presets_list",
                           "voice_preview", "voice_set_active", "voice_voices_list"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  EXPECT_TRUE(agent.commands().is_sync("voice_test_text"));
  for (const char* name : {"overlays_action", "overlays_delete", "overlays_list", "overlays_save", "overlays_state"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"games_list", "games_open_play", "game_sessions_list"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"kits_gta_detect", "kits_install", "kits_list", "kits_open_folder", "kits_open_game",
                           "kits_pick_folder", "kits_uninstall"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"updates_check_now", "updates_force_now", "updates_install_now", "updates_postpone",
                           "updates_set_auto_check", "updates_status"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"metrics_compare_games", "metrics_compare_lives", "metrics_export_csv", "metrics_flags",
                           "metrics_games_totals", "metrics_live_detail", "metrics_live_games", "metrics_live_minutes",
                           "metrics_live_now", "metrics_lives_list", "metrics_top_gifters"}) {
    EXPECT_TRUE(agent.commands().contains(name) && !agent.commands().is_sync(name)) << name;
  }
  for (const char* name : {"roblox_bridge_status", "roblox_bridge_view_get", "roblox_bridge_view_watch"}) {
    EXPECT_TRUE(agent.commands().is_sync(name)) << name;
  }
  // The refresh is the one bridge command that is asynchronous; the other three answer
  // synchronously.
  EXPECT_TRUE(agent.commands().contains("roblox_bridge_view_refresh") &&
              !agent.commands().is_sync("roblox_bridge_view_refresh"));
  // The lists above name 22 synchronous and 151 asynchronous commands, 173 in all, so a command
  // added to the table without being listed here fails this line. A new command needs both its
  // name in a list and a higher total.
  EXPECT_EQ(agent.commands().size(), 173u);

  std::vector<Answer> answers;
  const auto ran = shell.run([&]() -> std::expected<void, std::string> {
    // Called before setup on purpose: the command is already in the table, but there is no
    // application state to answer from.
    answers.push_back(call(agent, "app_info"));
    // An error returned from the callback comes back as the result of the run, where the assertion
    // after `finish` prints it.
    if (auto done = agent.setup(); !done) return done;
    answers.push_back(call(agent, "app_info"));
    answers.push_back(call(agent, "settings_get"));
    // Leaves out the required field, to show how the table reports arguments it cannot read.
    answers.push_back(call(agent, "app_open_url", "{}"));
    // Setup has added the deep-link listener by now, so this event takes the same path as a link
    // opened while the agent is running.
    static_cast<void>(shell.emit("deep-link://new-url", R"(["quorvane://inicio"])"));
    answers.push_back(call(agent, "deeplink_take_pending"));
    // Asked twice to show that taking the link also clears it: the first answer is the link's
    // target, the second is null.
    answers.push_back(call(agent, "deeplink_take_pending"));
    answers.push_back(call(agent, "auth_session"));
    answers.push_back(call(agent, "capture_status"));
    answers.push_back(call(agent, "updates_status"));
    answers.push_back(call(agent, "app_quit_now"));
    return {};
  });
  test.finish();
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  EXPECT_EQ(*ran, 0) << "app_quit_now exits with code 0";
  ASSERT_EQ(answers.size(), 10u);
  EXPECT_FALSE(answers[0].ok) << "before the state exists";
  EXPECT_EQ(answers[0].body["code"], "COMMON_INTERNAL");
  EXPECT_TRUE(answers[1].ok);
  EXPECT_EQ(answers[1].body["version"], "0.1.44153");
  EXPECT_EQ(answers[1].body["api_base_url"], "http://127.0.0.1:9");
  EXPECT_TRUE(answers[2].ok);
  // Nothing was stored under the fresh root, so this is the default port.
  EXPECT_EQ(answers[2].body["local_api_port"], 17920);
  EXPECT_FALSE(answers[3].ok);
  EXPECT_EQ(answers[3].body["code"], "SHELL_INVALID_ARGS");
  // The whole message is compared, because it names the argument, the command and the reason.
  EXPECT_EQ(answers[3].body["message"],
            "invalid args `target` for command `app_open_url`: missing field `target`");
  // Only the part after the scheme is kept, so the link from the event becomes `inicio`.
  EXPECT_EQ(answers[4].body, json::Value("inicio"));
  EXPECT_EQ(answers[5].body, json::Value());
  EXPECT_FALSE(answers[6].ok) << "the inert session area registers no auth service";
  EXPECT_EQ(answers[6].body["code"], "COMMON_INTERNAL");
  EXPECT_FALSE(answers[7].ok) << "the inert capture area registers no capture service";
  EXPECT_EQ(answers[7].body["code"], "COMMON_INTERNAL");
  EXPECT_FALSE(answers[8].ok) << "the inert updates area registers no update service";
  EXPECT_EQ(answers[8].body["code"], "COMMON_INTERNAL");
  EXPECT_TRUE(answers[9].ok);
}

// Uses the agent's real areas, so setup builds the preferences service over an empty database. A
// read shows the defaults, and a write shows that the service checks its input.
TEST(AgentCommands, ThePreferencesCommandsAnswerFromTheServiceBuiltAtStartUp) {
  TestAgent test("preferences", agent_areas());
  qv::shell::HeadlessShell& shell = test.shell;
  Agent& agent = test.agent;

  std::vector<Answer> answers;
  const auto ran = shell.run([&]() -> std::expected<void, std::string> {
    if (auto done = agent.setup(); !done) return done;
    answers.push_back(call(agent, "preferences_get"));
    // The argument has the right name and type, so it gets past the argument reader and is refused
    // by validation, with a different code from the malformed calls in the other tests.
    answers.push_back(call(agent, "preferences_set_language", R"({"language":"xx"})"));
    answers.push_back(call(agent, "app_quit_now"));
    return {};
  });
  test.finish();
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[0].ok) << json::to_text(answers[0].body);
  EXPECT_EQ(answers[0].body["language"], "es") << "nothing stored: the default language";
  EXPECT_EQ(answers[0].body["theme"], "dark");
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].body["code"], "COMMON_VALIDATION_FAILED");
}

// Covers the capture commands while nobody is signed in and no capture runs, which also shows
// three kinds of answer: a status, an argument error from the table and a refusal from the capture
// area.
TEST(AgentCommands, TheCaptureCommandsAnswerFromTheServiceBuiltAtStartUp) {
  TestAgent test("capture", agent_areas());
  qv::shell::HeadlessShell& shell = test.shell;
  Agent& agent = test.agent;

  std::vector<Answer> answers;
  const auto ran = shell.run([&]() -> std::expected<void, std::string> {
    if (auto done = agent.setup(); !done) return done;
    answers.push_back(call(agent, "capture_status"));
    // This request and the next differ only in `mode`. Without it the arguments cannot be read and
    // the call ends there; with it the request reaches the capture area, which refuses it.
    answers.push_back(call(agent, "capture_start", R"({"req":{"uniqueId":"rosa"}})"));
    answers.push_back(call(agent, "capture_start", R"({"req":{"mode":"observer","uniqueId":"rosa"}})"));
    // Stopping with nothing running is not an error: it succeeds and reports the idle state.
    answers.push_back(call(agent, "capture_stop"));
    answers.push_back(call(agent, "capture_link_tiktok_cancel"));
    answers.push_back(call(agent, "app_quit_now"));
    return {};
  });
  test.finish();
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  ASSERT_EQ(answers.size(), 6u);
  ASSERT_TRUE(answers[0].ok) << json::to_text(answers[0].body);
  EXPECT_EQ(answers[0].body["state"], "idle");
  EXPECT_EQ(answers[0].body["observerAllowed"], false) << "nobody is signed in";
  EXPECT_EQ(answers[0].body["maxReconnects"], 3);
  EXPECT_FALSE(answers[1].ok);
  EXPECT_EQ(answers[1].body["code"], "SHELL_INVALID_ARGS") << json::to_text(answers[1].body);
  EXPECT_FALSE(answers[2].ok);
  // Compared as whole text, since this body carries a lower-case code and a `checked` list in
  // place of the common error form.
  EXPECT_EQ(json::to_text(answers[2].body), R"({"checked":[],"code":"observer_not_allowed"})")
      << "the capture area's own error body";
  ASSERT_TRUE(answers[3].ok);
  EXPECT_EQ(answers[3].body["state"], "idle");
  EXPECT_EQ(answers[4].body, json::Value(false)) << "no login window waits";
}

// Asks for the snapshot on both sides of setup. The first call fails because the local API step
// has not run; the second succeeds and describes an API with no live, no counters and no games.
TEST(AgentCommands, TheSnapshotCommandAnswersTheLocalApisStatusOnceItRuns) {
  TestAgent test("local-api-snapshot", agent_areas());
  std::vector<Answer> answers;
  const auto ran = test.shell.run([&]() -> std::expected<void, std::string> {
    answers.push_back(call(test.agent, "local_api_snapshot"));
    if (auto done = test.agent.setup(); !done) return done;
    answers.push_back(call(test.agent, "local_api_snapshot"));
    answers.push_back(call(test.agent, "app_quit_now"));
    return {};
  });
  test.finish();
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].body["code"], "COMMON_INTERNAL") << "before the local API step";
  ASSERT_TRUE(answers[1].ok) << answers[1].text;
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test. It pins the first key while leaving the port number open.
  EXPECT_EQ(answers[1].text.rfind(R"({"port":)", 0), 0u) << "keys in their declared order";
  EXPECT_EQ(answers[1].body["tiktok_state"], "disconnected");
  // Absent values are sent as explicit nulls, while the list of games is an empty array and not
  // null.
  EXPECT_TRUE(answers[1].body["live"].is_null());
  EXPECT_TRUE(answers[1].body["counters"].is_null());
  EXPECT_EQ(answers[1].body["connected_games"], json::Value::array());
  EXPECT_TRUE(answers[1].body["active_game"].is_null());
}

// Rows put straight into agent.db: a key resolved a second ago (with an expiry) and an older row.
TEST(AgentCommands, TheKeyCommandsCheckListAndForgetTheStoredKeys) {
  TestAgent test("local-api-keys", agent_areas());
  qv::shell::HeadlessShell& shell = test.shell;
  Agent& agent = test.agent;

  // The prefix plus 32 characters gives a key in the accepted form; the short key used further
  // down shows the opposite case.
  const std::string key = "qvn_live_" + std::string(32, 'K');
  // The store is keyed by the hash, so the row must be saved under the hash of exactly this key
  // for the check to find it.
  const std::string hash = qv::local_api::key_sha256_hex(key);
  // Needs no real key behind it: this row is only listed and forgotten, both of which work from
  // the hash. It is 64 letters `a`, a valid hexadecimal digit, so its upper-case form differs from
  // it.
  const std::string old_hash(64, 'a');
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  qv::local_api::Resolution fresh;
  fresh.game_id = *text::Uuid::parse_canonical("0b7e4c0e-9d41-4f3a-8a8e-3c1f7d2a9b10");
  fresh.key_id = *text::Uuid::parse_canonical("5f3d2c1b-0a9e-4d8c-b7a6-152433221100");
  fresh.key_prefix = "qvn_live_KKKK";
  fresh.slug = "tower";
  fresh.name = "Tower";
  fresh.platform = qv::local_api::GamePlatform::Gta;
  fresh.config_version = 3;
  // One second old, so the check can answer from the stored row.
  fresh.resolved_at_ms = now_ms - 1'000;
  fresh.key_expires_at_ms = 4'102'444'800'250;  // 2100-01-01T00:00:00.250Z
  // Copied from the fresh row, so the fields not set below, such as the slug and the key id, are
  // the same in both.
  qv::local_api::Resolution old = fresh;
  old.game_id = *text::Uuid::parse_canonical("11111111-2222-4333-8444-555555555555");
  old.key_prefix = "qvn_live_aaaa";
  old.name = "Old";
  old.platform = qv::local_api::GamePlatform::Web;
  old.resolved_at_ms = 1'700'000'000'000;  // 2023-11-14T22:13:20Z, long stale: still listed
  // Without an expiry the listing must show a null and not leave the key out.
  old.key_expires_at_ms.reset();
  std::string upper_old = old_hash;
  for (char& c : upper_old) c = 'A';

  std::vector<Answer> answers;
  const auto ran = shell.run([&]() -> std::expected<void, std::string> {
    if (auto done = agent.setup(); !done) return done;
    // Taken before any row is stored, to cover the empty list.
    answers.push_back(call(agent, "local_api_keys"));
    // A second connection to the agent's own database file. It is opened after setup because the
    // path comes from the application state, which does not exist earlier. Rows written here are
    // seen by the commands that follow without restarting the agent.
    auto store = qv::local_api::SqliteKeyResolutionStore::open(agent.state()->folders.app_dir / "data" / "agent.db");
    if (!store) return std::unexpected(store.error());
    // The older row goes in first, so a listing in order of insertion would put it first and fail
    // the check on the order.
    if (auto put = (*store)->put(old_hash, old); !put) return std::unexpected(put.error());
    if (auto put = (*store)->put(hash, fresh); !put) return std::unexpected(put.error());
    answers.push_back(call(agent, "local_api_keys"));
    // The raw string sends a backslash and an n, which the JSON reader turns into a line break;
    // the key therefore arrives with a space before it and a line break after it.
    answers.push_back(call(agent, "local_api_check_key", R"({"apiKey":" )" + key + R"(\n"})"));
    // Becomes an empty key once trimmed, and is refused for its format just like a key that is too
    // short.
    answers.push_back(call(agent, "local_api_check_key", R"({"apiKey":" \t "})"));
    answers.push_back(call(agent, "local_api_check_key", R"({"apiKey":"qvn_live_short"})"));
    answers.push_back(call(agent, "local_api_check_key"));
    // Three ways to miss the form of a hash: 63 digits, 65 digits, and 64 characters ending in a
    // letter that is not hexadecimal. The answers below are the same for all three, so a bad
    // character is also reported under the length rule.
    for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
      answers.push_back(call(agent, "local_api_forget_key", R"({"keySha256":")" + bad + R"("})"));
    }
    // Sent in upper case while the row is stored in lower case; the last listing shows whether the
    // right row went away.
    answers.push_back(call(agent, "local_api_forget_key", R"({"keySha256":")" + upper_old + R"("})"));
    // Well formed but matching no row, which separates an unknown hash from an invalid one.
    answers.push_back(call(agent, "local_api_forget_key", R"({"keySha256":")" + std::string(64, 'f') + R"("})"));
    answers.push_back(call(agent, "local_api_keys"));
    answers.push_back(call(agent, "app_quit_now"));
    return {};
  });
  test.finish();
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  ASSERT_EQ(answers.size(), 13u);

  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].text, "[]") << "an empty store lists nothing";

  // Written out by hand in the order the command sends its keys, then reused three times: in the
  // full list, as the answer to the key check and in the list after the removal.
  const std::string fresh_info = R"({"key_sha256":")" + hash +
                                 R"(","key_prefix":"qvn_live_KKKK","game_id":"0b7e4c0e-9d41-4f3a-8a8e-3c1f7d2a9b10",)"
                                 R"("game_name":"Tower","platform":"gta","resolved_at":")" +
                                 text::format_rfc3339_offset(fresh.resolved_at_ms) +
                                 R"(","key_expires_at":"2100-01-01T00:00:00.250+00:00"})";
  // The time of this row falls on a whole second and is printed without a fraction, while the
  // fresh row's expiry ends in 250 milliseconds and keeps `.250`.
  const std::string old_info = R"({"key_sha256":")" + old_hash +
                               R"(","key_prefix":"qvn_live_aaaa","game_id":"11111111-2222-4333-8444-555555555555",)"
                               R"("game_name":"Old","platform":"web","resolved_at":"2023-11-14T22:13:20+00:00",)"
                               R"("key_expires_at":null})";
  ASSERT_TRUE(answers[1].ok) << answers[1].text;
  EXPECT_EQ(answers[1].text, "[" + fresh_info + "," + old_info + "]") << "newest first, keys in their order";

  ASSERT_TRUE(answers[2].ok) << answers[2].text;
  EXPECT_EQ(answers[2].text, fresh_info) << "white space around the key is trimmed; the fresh row answers";
  // Index 3 is the blank key and index 4 the short one; index 5, with no key argument at all,
  // fails earlier in the argument reader and is checked on its own.
  const std::vector<std::pair<std::size_t, std::string>> refused = {{3, "key_format"}, {4, "key_format"}};
  for (const auto& [index, reason] : refused) {
    EXPECT_FALSE(answers[index].ok) << index;
    EXPECT_EQ(answers[index].text, R"({"code":"LOCAL_KEY_INVALID","details":{"reason":")" + reason + R"("}})")
        << index;
  }
  EXPECT_FALSE(answers[5].ok);
  EXPECT_EQ(answers[5].body["code"], "SHELL_INVALID_ARGS");

  for (std::size_t index : {6u, 7u, 8u}) {
    EXPECT_FALSE(answers[index].ok) << index;
    // The argument is sent as `keySha256`, but the error names the field `key_sha256`.
    EXPECT_EQ(answers[index].text,
              R"({"code":"COMMON_VALIDATION_FAILED","details":{"fields":[{"field":"key_sha256","param":"64","rule":"len"}]}})")
        << index;
  }
  EXPECT_TRUE(answers[9].ok);
  EXPECT_EQ(answers[9].text, "null");
  EXPECT_TRUE(answers[10].ok) << "a hash without a row is forgotten too";
  EXPECT_EQ(answers[10].text, "null");
  ASSERT_TRUE(answers[11].ok);
  // One row is left, so neither the unknown hash nor the three refused ones removed the fresh key.
  EXPECT_EQ(answers[11].text, "[" + fresh_info + "]") << "the upper-case hash removed its lower-case row";
}

}  // namespace
}  // namespace agent_commands_test
}  // namespace qv::app::main
