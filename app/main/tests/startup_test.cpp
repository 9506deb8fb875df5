// Tests of the setup step's order with recording areas, and of the exit paths, on the headless shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auth/auth_service.hpp"
#include "kits/services/kit_service.hpp"
#include "main/kits_area.hpp"
#include "capture/live_activity.hpp"
#include "main/agent.hpp"
#include "main/agent_areas.hpp"
#include "main/control_area.hpp"
#include "platform/ui_language.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/control_channel/envelope.hpp"
#include "shell/deeplink/pending_deep_link.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/shell/headless_shell.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::main {
namespace startup_test {
namespace {

namespace fs = std::filesystem;

// The calls of every area, in order.
struct CallLog {
  std::mutex mutex;
  std::vector<std::string> calls;
  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

struct CaptureService {};
struct VoiceService {};
struct UpdateService {};
struct RobloxBridge {};
struct LocalApiState {};
struct LiveProfiles {};
struct KitService {};
struct OverlayService {};
struct IngestSyncState {};
struct Probe {};
struct ServerState {};
struct Controls {};

template <class Service>
class RecordingArea final : public AreaStart {
 public:
  RecordingArea(std::shared_ptr<CallLog> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
  std::expected<void, std::string> start(StartupScope& scope) override {
    log_->add(name_);
    scope.managed.manage(name_, std::make_shared<Service>());
    return {};
  }

 private:
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

class RecordingStoppable final : public StoppableArea {
 public:
  RecordingStoppable(std::shared_ptr<CallLog> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
  std::expected<void, std::string> start(StartupScope& scope) override {
    log_->add(name_);
    if (name_ == "voice") scope.managed.manage("VoiceService", std::make_shared<VoiceService>());
    if (name_ == "live_profiles") scope.managed.manage("LiveProfiles", std::make_shared<LiveProfiles>());
    return {};
  }
  void stop() override { log_->add("stop " + name_); }

 private:
  std::shared_ptr<CallLog> log_;
  std::string name_;
};

class RecordingUpdates final : public UpdatesArea {
 public:
  RecordingUpdates(std::shared_ptr<CallLog> log, bool fails, bool relaunched)
      : log_(std::move(log)), fails_(fails), relaunched_(relaunched) {}
  std::expected<void, std::string> start(StartupScope& scope) override {
    log_->add("updates");
    if (fails_) return std::unexpected(std::string("sin clave de verificación"));
    scope.managed.get_or_manage<capture::LiveActivity>("LiveActivity", [] { return std::make_shared<capture::LiveActivity>(); });
    scope.managed.manage("UpdateService", std::make_shared<UpdateService>());
    registered_ = true;
    return {};
  }
  bool registered() const override { return registered_; }
  void subscribe_policy(StartupScope&) override { log_->add("updates.subscribe_policy"); }
  bool relaunch_check(StartupScope&) override {
    log_->add("updates.relaunch_check");
    return relaunched_;
  }

 private:
  std::shared_ptr<CallLog> log_;
  bool fails_;
  bool relaunched_;
  bool registered_ = false;
};

class RecordingCapture final : public CaptureArea {
 public:
  explicit RecordingCapture(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  std::expected<void, std::string> start(StartupScope& scope) override {
    log_->add("capture");
    registered_ = scope.managed.manage("CaptureService", std::make_shared<CaptureService>());
    return {};
  }
  std::expected<void, std::string> start_gates(StartupScope&) override {
    log_->add("capture.gates");
    return {};
  }
  bool registered() const override { return registered_; }
  void shutdown(std::chrono::milliseconds bound) override { log_->add("stop capture " + std::to_string(bound.count())); }

 private:
  std::shared_ptr<CallLog> log_;
  bool registered_ = false;
};

class RecordingSession final : public SessionArea {
 public:
  explicit RecordingSession(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  boost::asio::awaitable<void> account_refresh(std::string, account::RefreshGate&) override { co_return; }
  boost::asio::awaitable<void> restore_cached_session(StartupScope&) override {
    log_->add("session.cached");
    co_return;
  }
  void spawn_restore_task(StartupScope&) override { log_->add("session.restore_task"); }

 private:
  std::shared_ptr<CallLog> log_;
};

class RecordingPreferences final : public PreferencesArea {
 public:
  RecordingPreferences(std::shared_ptr<CallLog> log, std::string language)
      : log_(std::move(log)), language_(std::move(language)) {}
  boost::asio::awaitable<std::expected<std::string, std::string>> ui_language(StartupScope&) override {
    log_->add("preferences");
    co_return language_;
  }

 private:
  std::shared_ptr<CallLog> log_;
  std::string language_;
};

struct Recording {
  bool updates_fail = false;
  bool relaunched = false;
  std::string language = "es";
};

LaterAreas recording_areas(const std::shared_ptr<CallLog>& log, const Recording& how) {
  return LaterAreas{std::make_shared<RecordingPreferences>(log, how.language),
                    std::make_shared<RecordingSession>(log),
                    std::make_shared<RecordingArea<Probe>>(log, "connectivity_probe"),
                    std::make_shared<RecordingUpdates>(log, how.updates_fail, how.relaunched),
                    std::make_shared<RecordingArea<ServerState>>(log, "server_state"),
                    std::make_shared<RecordingCapture>(log),
                    std::make_shared<RecordingStoppable>(log, "voice"),
                    std::make_shared<RecordingArea<RobloxBridge>>(log, "RobloxBridge"),
                    std::make_shared<RecordingArea<LocalApiState>>(log, "LocalApiState"),
                    std::make_shared<RecordingStoppable>(log, "live_profiles"),
                    std::make_shared<RecordingArea<Controls>>(log, "controls"),
                    std::make_shared<RecordingArea<KitService>>(log, "KitService"),
                    std::make_shared<RecordingArea<OverlayService>>(log, "OverlayService"),
                    std::make_shared<RecordingArea<IngestSyncState>>(log, "IngestSyncState")};
}

// What a test run saw of the shell and the agent.
struct Seen {
  std::expected<int, qv::shell::Error> code = 0;
  std::vector<std::string> steps;
  std::vector<std::string> managed;
  std::optional<qv::shell::WindowState> window;
  std::optional<qv::shell::TrayState> tray;
  std::vector<std::string> calls;
};

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    root_ = fs::temp_directory_path() /
            ("qv-startup-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  ~StartupTest() override { fs::remove_all(root_); }

  // Runs the agent's setup on a headless shell, then `after` on the main thread, then quits.
  Seen run(std::vector<std::string> args, LaterAreas areas,
           const std::function<void(Agent&, qv::shell::HeadlessShell&)>& after = {}) {
    qv::shell::ShellConfig config;
    config.identity = {"Quorvane", "com.quorvane.agent.startup-test", "0.1.44153"};
    config.single_instance = false;
    config.deep_link_schemes = {"quorvane"};
    config.args = args;
    qv::shell::HeadlessShell shell(config);
    shell.set_tray_desktop(tray_desktop_);
    AgentOptions options;
    options.version = "0.1.44153";
    options.api_base_url = "http://127.0.0.1:9";
    options.root = root_;
    options.executable = "/usr/bin/quorvane-agent";
    options.launch = shell::parse_launch_options(args);
    options.areas = std::move(areas);
    options.runtime = async::RuntimeOptions{2, 2};
    options.file_logging = false;
    Agent agent(shell, std::move(options));
    agent.install({});
    Seen seen;
    seen.code = shell.run([&]() -> std::expected<void, std::string> {
      auto done = agent.setup();
      if (!done) return done;
      seen.steps = agent.steps();
      seen.managed = agent.managed().registered_names();
      seen.window = shell.window_state("main");
      seen.tray = shell.tray_state("main");
      if (after) after(agent, shell);
      shell.request_exit(0);
      return {};
    });
    agent.shutdown();
    return seen;
  }

  fs::path root_;
  qv::shell::TrayDesktop tray_desktop_ = qv::shell::TrayDesktop::Shown;
};

const std::vector<std::string> kAllSteps = {
    "core",          "updates",  "agent_state_listeners", "server_state", "capture_gates",  "capture",
    "voice",         "roblox_bridge", "local_api",        "live_profiles", "controls",      "kits",
    "overlays",      "ingest",   "deep_links",            "tray",          "app_menu",      "window_title",
    "relaunch_check", "main_window"};

TEST_F(StartupTest, ServicesStartAndRegisterInTheFixedOrder) {
  auto log = std::make_shared<CallLog>();
  const Seen seen = run({"agent"}, recording_areas(log, {}));
  ASSERT_TRUE(seen.code.has_value()) << seen.code.error().message();
  EXPECT_EQ(seen.steps, kAllSteps);
  const std::vector<std::string> expected_calls = {
      "preferences",    "session.cached", "connectivity_probe", "session.restore_task", "updates",
      "updates.subscribe_policy", "server_state", "capture.gates", "capture", "voice", "RobloxBridge",
      "LocalApiState", "live_profiles", "controls", "KitService", "OverlayService", "IngestSyncState",
      "updates.relaunch_check", "stop voice", "stop live_profiles", "stop capture 3000"};
  EXPECT_EQ(log->calls, expected_calls);
  ASSERT_TRUE(seen.window.has_value());
  EXPECT_TRUE(seen.window->visible);
  EXPECT_EQ(seen.window->title, "Quorvane · Agente");
  ASSERT_TRUE(seen.tray.has_value());
  EXPECT_EQ(seen.tray->icon_width, 44);
  ASSERT_EQ(seen.tray->menu.size(), 2u);
  EXPECT_EQ(seen.tray->menu[1].label, "Salir");
}

TEST_F(StartupTest, TheManagedStateListsEachServiceWhereItsStepRegistersIt) {
  auto log = std::make_shared<CallLog>();
  const Seen seen = run({"agent"}, recording_areas(log, {}));
  const std::vector<std::string> expected = {
      "AppState",      "ProblemCenter",  "ConnectivityMonitor", "connectivity_probe", "LiveActivity",
      "UpdateService", "server_state",   "CaptureService",      "VoiceService",       "RobloxBridge",
      "LocalApiState", "LiveProfiles",   "controls",            "KitService",         "OverlayService",
      "IngestSyncState", "PendingDeepLink"};
  EXPECT_EQ(seen.managed, expected);
}

TEST_F(StartupTest, TheAgentsAreasRegisterThePreferencesBeforeTheStateAndTheAuthServiceAtTheSessionStep) {
  std::string session;
  const Seen seen = run({"agent", "--minimized"}, agent_areas(), [&](Agent& agent, qv::shell::HeadlessShell&) {
    const auto service = agent.managed().get<auth::AuthService>();
    ASSERT_NE(service, nullptr);
    session = std::string(service->tokens.session_state().state_name());
  });
  ASSERT_TRUE(seen.code.has_value()) << seen.code.error().message();
  EXPECT_EQ(seen.steps, kAllSteps);
  // The preferences service answers the UI language, before the state is published.
  const std::vector<std::string> first = {"PreferencesService", "AppState", "ProblemCenter", "ConnectivityMonitor",
                                          "AuthService"};
  ASSERT_GE(seen.managed.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(seen.managed.begin(), seen.managed.begin() + 5), first);
  EXPECT_EQ(session, "logged_out") << "no remembered session in a fresh data folder";
  // The capture step registers the capture service after the live-activity flag and before the
  // deep links, so the voice and ingest steps find it.
  const auto at = [&](const std::string& name) { return std::find(seen.managed.begin(), seen.managed.end(), name); };
  ASSERT_NE(at("CaptureService"), seen.managed.end());
  EXPECT_LT(at("LiveActivity"), at("CaptureService"));
  EXPECT_LT(at("CaptureService"), at("PendingDeepLink"));
}

// The log's keys as they are written, with a wait for one of them (10 s safety net).
class LoggedKeys final : public log::Sink {
 public:
  void write(const log::Record& record) override {
    {
      std::lock_guard lock(mutex_);
      keys_.emplace_back(record.key);
    }
    changed_.notify_all();
  }
  [[nodiscard]] bool wait_for(std::string_view key) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> keys_;
};

// Makes `sink` the process's log sink for its own lifetime.
struct ScopedSink {
  explicit ScopedSink(std::shared_ptr<log::Sink> sink) : previous(log::set_sink(std::move(sink))) {}
  ~ScopedSink() { log::set_sink(std::move(previous)); }
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;
  std::shared_ptr<log::Sink> previous;
};

// The dispatcher here only forwards: no games, no sessions, no downloads.
class NoDispatchPorts final : public control_channel::DispatchPorts {
 public:
  std::vector<control_channel::Uuid> games_in_play() override { return {}; }
  std::map<control_channel::Uuid, std::string> roblox_sessions() override { return {}; }
  void set_roblox_sessions(std::vector<std::pair<control_channel::Uuid, std::string>>) override {}
  std::optional<std::uint32_t> cached_version(const control_channel::Uuid&) override { return std::nullopt; }
  boost::asio::awaitable<void> sync_game(control_channel::Uuid, std::optional<std::uint32_t>) override { co_return; }
  boost::asio::awaitable<void> store_skew(std::int64_t, std::string) override { co_return; }
};

TEST_F(StartupTest, AReleaseAnnouncedOnTheControlChannelReachesTheUpdateServiceThroughItsSink) {
  UpdatesConfig updates;
  updates.plugins["updater"] = json::Value::object();
  updates.plugins["updater"]["pubkey"] = "a key that is only checked when a package is";
  std::optional<updates_core::ServerSignal> recorded;
  bool fetch_pending = false;
  const Seen seen = run({"agent", "--minimized"}, agent_areas({}, {}, {}, {}, std::move(updates)),
                        [&](Agent& agent, qv::shell::HeadlessShell&) {
    const auto service = agent.managed().get<updates::UpdateService>();
    const auto channels = agent.managed().get<ServerChannels>();
    ASSERT_NE(service, nullptr);
    ASSERT_NE(channels, nullptr);
    ASSERT_NE(channels->release_sinks->get(), nullptr) << "the updates step set the sink, server_state kept it";

    const auto logged = std::make_shared<LoggedKeys>();
    const ScopedSink logging(logged);
    async::VirtualClock clock;
    auto client = async::broadcast<control_channel::ServerMessage>(64);
    const async::TaskHandle dispatcher = agent.runtime().spawn(
        control_channel::run_dispatcher(control_channel::DispatcherParts{
            client.subscribe(), std::nullopt, channels->bus, std::make_shared<NoDispatchPorts>(),
            channels->release_sinks, &clock}),
        "test.dispatcher");
    auto announced = control_channel::decode_envelope(
        R"({"v":1,"type":"agent.update_available","id":"x","data":{"version":"0.1.45000","pub_date":"2026-03-01T12:00:00Z"}})");
    ASSERT_TRUE(announced.has_value());
    client.send(std::move(*announced));
    EXPECT_TRUE(logged->wait_for("update.fetch_scheduled"));
    dispatcher.abort();
    dispatcher.wait();
    service->with_state([&](const updates::LiveUpdateState& s) {
      recorded = s.last_server_signal;
      fetch_pending = s.pending_fetch.has_value();
    });
  });
  ASSERT_TRUE(seen.code.has_value()) << seen.code.error().message();
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->version, (updates_core::Version{0, 1, 45000}));
  EXPECT_TRUE(fetch_pending);
}

TEST_F(StartupTest, WithoutCaptureVoiceAndIngestSayWhyAndTheAgentStillRuns) {
  log::ScopedCapture logs;
  const Seen seen = run({"agent"}, inert_areas());
  ASSERT_TRUE(seen.code.has_value());
  EXPECT_EQ(seen.steps, kAllSteps);
  EXPECT_EQ(logs.count("voice.init.no_capture"), 1u);
  EXPECT_EQ(logs.count("ingest.init.no_capture"), 1u);
  EXPECT_EQ(logs.count("agent.started"), 1u);
  EXPECT_EQ(seen.managed, (std::vector<std::string>{"AppState", "ProblemCenter", "ConnectivityMonitor", "LiveActivity",
                                                    "PendingDeepLink"}));
}

// With the session service the kit service starts after the local API; without it the step says
// why and the agent runs on without kits.
TEST_F(StartupTest, TheKitsStepRegistersTheKitServiceOrLeavesTheAgentRunningWithoutIt) {
  bool kits_registered = false;
  const Seen real = run({"agent", "--minimized"}, agent_areas(), [&](Agent& agent, qv::shell::HeadlessShell&) {
    kits_registered = agent.managed().get<kits::KitService>() != nullptr;
  });
  ASSERT_TRUE(real.code.has_value()) << real.code.error().message();
  EXPECT_TRUE(kits_registered);
  const auto at = [&](const std::string& name) { return std::find(real.managed.begin(), real.managed.end(), name); };
  ASSERT_NE(at("KitService"), real.managed.end());
  EXPECT_LT(at("LocalApiState"), at("KitService"));

  log::ScopedCapture logs;
  LaterAreas areas = inert_areas();
  areas.kits = std::make_shared<ServiceKits>(KitSource{"https://cdn.example/kits/", ""});
  const Seen without = run({"agent", "--minimized"}, std::move(areas));
  ASSERT_TRUE(without.code.has_value());
  EXPECT_EQ(without.steps, kAllSteps);
  EXPECT_EQ(logs.count("kits.init_failed"), 1u);
  EXPECT_EQ(std::ranges::count(without.managed, std::string("KitService")), 0);
}

TEST_F(StartupTest, ATrayIconThatCannotBeRegisteredIsAWarningAndTheAgentRunsWithoutIt) {
  tray_desktop_ = qv::shell::TrayDesktop::NoSessionBus;
  log::ScopedCapture logs;
  const Seen seen = run({"agent"}, recording_areas(std::make_shared<CallLog>(), {}));
  ASSERT_TRUE(seen.code.has_value()) << seen.code.error().message();
  EXPECT_EQ(seen.steps, kAllSteps);
  EXPECT_FALSE(seen.tray.has_value());
  EXPECT_TRUE(seen.window->visible);
  const auto warnings = logs.sink().events_with_key("tray.unavailable");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
}

TEST_F(StartupTest, MinimizedOrRelaunchedMinimizedKeepsTheWindowHidden) {
  auto log = std::make_shared<CallLog>();
  const Seen minimized = run({"agent", "--minimized"}, recording_areas(log, {}));
  ASSERT_TRUE(minimized.window.has_value());
  EXPECT_FALSE(minimized.window->visible);

  log::ScopedCapture logs;
  const Seen relaunched = run({"agent"}, recording_areas(std::make_shared<CallLog>(), {.relaunched = true}));
  EXPECT_FALSE(relaunched.window->visible);
  EXPECT_EQ(logs.count("agent.relaunched_minimized"), 1u);
}

TEST_F(StartupTest, AFailedUpdateServiceIsLoggedAndSkipsItsListenerAndRelaunchCheck) {
  auto log = std::make_shared<CallLog>();
  log::ScopedCapture logs;
  const Seen seen = run({"agent"}, recording_areas(log, {.updates_fail = true}));
  ASSERT_TRUE(seen.code.has_value());
  EXPECT_EQ(logs.count("update.init_failed"), 1u);
  for (const std::string& call : log->calls) {
    EXPECT_NE(call, "updates.subscribe_policy");
    EXPECT_NE(call, "updates.relaunch_check");
  }
  EXPECT_TRUE(seen.window->visible);
}

TEST_F(StartupTest, TheStoredLanguageTitlesTrayAndWindow) {
  const Seen seen = run({"agent"}, recording_areas(std::make_shared<CallLog>(), {.language = "en"}));
  platform::set_ui_language("es");
  EXPECT_EQ(seen.window->title, "Quorvane · Agent");
  EXPECT_EQ(seen.tray->menu[0].label, "Open");
}

TEST_F(StartupTest, AnExportRunSkipsTheSessionWritesTheBundleAndExitsZero) {
  auto log = std::make_shared<CallLog>();
  const fs::path out = root_ / "out";
  fs::create_directories(out);
  const Seen seen = run({"agent", "--export-diagnostics", out.string()}, recording_areas(log, {}));
  ASSERT_TRUE(seen.code.has_value());
  EXPECT_EQ(*seen.code, 0);
  EXPECT_FALSE(seen.window->visible);
  EXPECT_EQ(seen.steps.back(), "export");
  for (const std::string& call : log->calls) {
    EXPECT_NE(call, "session.cached");
    EXPECT_NE(call, "session.restore_task");
    EXPECT_NE(call, "connectivity_probe");
  }
  std::size_t bundles = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.path().extension() == ".zip") ++bundles;
  }
  EXPECT_EQ(bundles, 1u);
}

TEST_F(StartupTest, AFailedExportEndsWithAFailureStatus) {
  const fs::path not_a_folder = root_ / "file";
  fs::create_directories(root_);
  std::ofstream(not_a_folder) << "x";
  log::ScopedCapture logs;
  const Seen seen = run({"agent", "--export-diagnostics=" + not_a_folder.string()}, inert_areas());
  ASSERT_TRUE(seen.code.has_value());
  EXPECT_EQ(*seen.code, 1);
  EXPECT_EQ(logs.count("diagnostics.export_failed"), 1u);
}

TEST_F(StartupTest, UnsavedRulesHoldAQuitFromTheMenuAndShowTheWindow) {
  auto log = std::make_shared<CallLog>();
  bool held = false;
  const Seen seen = run({"agent", "--minimized"}, recording_areas(log, {}), [&](Agent& agent, qv::shell::HeadlessShell& shell) {
    agent.state()->rules_unsaved->store(true);
    shell.choose_app_menu_item("app-quit");
    shell.click_tray_item("main", "quit");
    shell.request_exit(std::nullopt);
    static_cast<void>(shell.listen("rules://quit-requested", [&](std::string_view) { held = true; }));
  });
  ASSERT_TRUE(seen.code.has_value());
  EXPECT_EQ(*seen.code, 0);
  EXPECT_TRUE(held);
}

TEST_F(StartupTest, LaunchLinksAreDispatchedAndTheUiTakesThemOnce) {
  std::string first;
  std::string second;
  const Seen seen = run({"agent", "--minimized", "quorvane://cuenta"}, inert_areas(), [&](Agent& agent, qv::shell::HeadlessShell&) {
    const auto pending = agent.managed().get<shell::PendingDeepLink>();
    ASSERT_NE(pending, nullptr);
    const auto route = pending->take();
    first = route ? std::string(shell::route_name(*route)) : "";
    second = pending->take() ? "again" : "";
  });
  EXPECT_EQ(first, "cuenta");
  EXPECT_EQ(second, "");
  EXPECT_TRUE(seen.window->visible) << "an accepted link brings the window forward";
}

TEST_F(StartupTest, ALaterLaunchBringsTheWindowForwardEvenWithMinimized) {
  bool visible = false;
  const Seen seen = run({"agent", "--minimized"}, inert_areas(), [&](Agent& agent, qv::shell::HeadlessShell& shell) {
    agent.on_second_instance({"agent", "--minimized"});
    visible = shell.window_state("main")->visible;
  });
  EXPECT_FALSE(seen.window->visible);
  EXPECT_TRUE(visible);
}

}  // namespace
}  // namespace startup_test
}  // namespace qv::app::main
