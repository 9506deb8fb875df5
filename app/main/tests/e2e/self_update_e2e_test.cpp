// The installed agent updating itself: `cmake --install` into a temporary prefix, a fake cloud
// serving a release of the next version and its package (the agent built with that version,
// zipped and signed by minisign at test time), and the real agent, headless, started through the
// prefix's "bin" link. Installing now goes through its phases and the agent comes back, in the
// same process, as the next version, which reports the update once and removes the previous
// folder. At quit during a live, with "agent_auto_update" on, the downloaded update is installed
// and the new agent comes up hidden. A package failing verification, one holding a ".." entry and
// a prefix the agent cannot write change nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/testing/agent_package.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/installed_prefix.hpp"
#include "qv/testing/minisign_tool.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "qv/testing/zip_entries.hpp"
#include "qv/text/encoding.hpp"
#include "tests/e2e/agent_database.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace self_update_e2e_test {
namespace {

namespace fs = std::filesystem;
namespace webcast = qv::testing::webcast;
using nlohmann::json;
using std::chrono::milliseconds;

constexpr const char* kRunning = "0.1.44153";
constexpr const char* kNext = "0.1.44154";
constexpr const char* kPackagePath = "/v1/agent/packages/quorvane-agent-0.1.44154.zip";
constexpr const char* kRoom = "7350000000000000001";
constexpr std::int64_t kRoomNumber = 7350000000000000001;
const fs::path kChromium = "/usr/bin/chromium";

webcast::BatchMessage opening_chat() {
  const webcast::UserFields viewer{.id = 5, .nickname = "Vi", .username = "viewer5"};
  return {"WebcastChatMessage",
          webcast::chat_message({.base = {.message_id = 101, .room_id = kRoomNumber}, .user = viewer, .content = "hola"})};
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `folder` with its kind and mode, its link target or, for files, its size. The
// files the agent creates for a moment to learn whether it may write there are left out, as is an
// entry gone before it could be read.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".write-probe-")) continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    std::string what = std::to_string(info.st_mode);
    if (S_ISLNK(info.st_mode)) what += " -> " + fs::read_symlink(entry.path()).string();
    if (S_ISREG(info.st_mode)) what += " " + std::to_string(info.st_size);
    out[fs::relative(entry.path(), folder).string()] = what;
  }
  return out;
}

// The next agent's version folder, zipped: its program without its debug sections, as a
// published package carries it. Made once for all the tests.
const std::string& next_package_bytes() {
  static const std::string bytes = [] {
    const char* program = std::getenv("QV_NEXT_AGENT_PROGRAM");
    if (program == nullptr) return std::string();
    qv::testing::TempFolder folder("qv-agent-next-package-");
    fs::create_directories(folder / "bin");
    const std::string strip =
        "objcopy --strip-debug " + quoted(program) + " " + quoted((folder / "bin" / "quorvane-agent").string());
    if (std::system(strip.c_str()) != 0) return std::string();
    return qv::testing::zip_folder(folder.path(), true);
  }();
  return bytes;
}

std::string release_document(const std::string& base_url, const std::string& signature) {
  return json({{"version", kNext},
               {"pub_date", "2026-12-01T12:00:00Z"},
               {"notes", "La siguiente versión"},
               {"platforms", {{"linux-x86_64", {{"url", base_url + kPackagePath}, {"signature", signature}}}}}})
      .dump();
}

// The phases of "updates://state" the page hears until one of kind `last` (or the bridge closes).
std::vector<json> phases_until(BridgeSocket& page, const std::string& last) {
  std::vector<json> phases;
  try {
    while (phases.empty() || phases.back()["kind"] != last) phases.push_back(page.next_event("updates://state")["payload"]["state"]);
  } catch (const std::exception&) {
  }
  return phases;
}

std::vector<std::string> kinds(const std::vector<json>& phases) {
  std::vector<std::string> out;
  for (const json& phase : phases) {
    if (out.empty() || out.back() != phase["kind"]) out.push_back(phase["kind"]);
  }
  return out;
}

class InstalledAgentE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("QV_BUILD_DIR");
    if (build == nullptr || next_package_bytes().empty()) {
      GTEST_SKIP() << "QV_BUILD_DIR and QV_NEXT_AGENT_PROGRAM are set by the test command";
    }
    const std::string command = "cmake --install " + quoted(build) + " --prefix " + quoted(prefix_.string()) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    env_["QV_UPDATER_PUBKEY"] = qv::text::base64_encode(qv::text::as_bytes(signer_.public_key_file()));
    serve(next_package_bytes(), qv::testing::sign_agent_package(signer_, next_package_bytes(), kNext));
    cloud_.on("GET", std::string("/v1/agent/releases/linux/x86_64/") + kNext).reply(204);
  }

  // The release of the next version with this package and signature.
  void serve(const std::string& package, const std::string& signature) {
    cloud_.on("GET", std::string("/v1/agent/releases/linux/x86_64/") + kRunning)
        .reply(200, release_document(cloud_.base_url(), signature));
    cloud_.on("GET", kPackagePath).reply(200, package).header("Content-Type", "application/zip");
  }

  // Starts the installed agent through the prefix's "bin" link and waits for its test bridge.
  AgentProcess start_agent(const std::vector<std::string>& args = {"--minimized"}) {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(prefix_ / "bin" / "quorvane-agent", args, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }

  [[nodiscard]] fs::path version_folder(const std::string& version) const {
    return prefix_ / "lib" / "quorvane" / "versions" / version;
  }
  [[nodiscard]] fs::path database() const { return home_.root() / "data" / "Quorvane" / "data" / "agent.db"; }

  // Asks for the update now and expects it to fail with `reason`, the prefix unchanged and the
  // running agent still the installed version.
  void expect_refused(const std::string& reason) {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    const auto before = snapshot(prefix_);
    const json asked = page.invoke("updates_install_now");
    ASSERT_TRUE(asked["ok"].get<bool>()) << asked.dump();
    const std::vector<json> phases = phases_until(page, "error");
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), json({{"kind", "error"}, {"error", reason}})) << json(phases).dump();
    EXPECT_EQ(snapshot(prefix_), before);
    EXPECT_EQ(page.invoke("updates_status")["result"]["current_version"], kRunning);
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }

  qv::testing::MinisignTool signer_;
  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-agent-updates-e2e"};
  fs::path prefix_ = home_.root() / "prefix";
  std::map<std::string, std::string> env_ = home_.env(cloud_.base_url());
};

TEST_F(InstalledAgentE2e, InstallNowReplacesTheAgentInItsOwnProcessAndTheNewVersionRemovesTheOld) {
  AgentProcess agent = start_agent();
  std::optional<json> updated;
  {
    BridgeSocket page(home_.bridge_file());
    EXPECT_EQ(page.invoke("updates_status")["result"]["current_version"], kRunning);
    ASSERT_TRUE(page.invoke("settings_set_autostart", {{"enabled", true}})["ok"].get<bool>());
    fs::remove(home_.bridge_file());
    const json asked = page.invoke("updates_install_now");
    ASSERT_TRUE(asked["ok"].get<bool>()) << asked.dump();
    const std::vector<json> phases = phases_until(page, "installing");
    const std::vector<std::string> seen = kinds(phases);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "checking") << json(phases).dump();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "downloading"), seen.end()) << json(phases).dump();
    EXPECT_EQ(phases.back(), json({{"kind", "installing"}, {"version", kNext}})) << json(phases).dump();
  }
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the new agent never opened its test bridge";
  EXPECT_EQ(fs::canonical(fs::path("/proc") / std::to_string(agent.pid()) / "exe"),
            fs::canonical(version_folder(kNext) / "bin" / "quorvane-agent"))
      << "the same process runs the new program";
  BridgeSocket page(home_.bridge_file());
  const json first = page.invoke("updates_status")["result"];
  EXPECT_EQ(first["current_version"], kNext);
  EXPECT_EQ(first["updated_version"], kNext);
  EXPECT_EQ(page.invoke("updates_status")["result"]["updated_version"], nullptr) << "the update is reported once";
  EXPECT_TRUE(wait_in_folder(version_folder(kNext).parent_path(), [&] { return !fs::exists(version_folder(kRunning)); },
                             milliseconds(30'000)))
      << "the new version keeps the previous folder";
  EXPECT_EQ(fs::read_symlink(prefix_ / "lib" / "quorvane" / "current"), fs::path("versions") / kNext);
  // The login item and the link handler start the prefix's link, which outlives the old folder.
  const std::string launcher = fs::canonical(prefix_).string() + "/bin/quorvane-agent";
  for (const fs::path& entry : {home_.root() / "config" / "autostart" / "quorvane-agent.desktop",
                                home_.root() / "data" / "applications" / "quorvane-url-handler.desktop"}) {
    const std::string text = read_all(entry);
    const std::size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry << ":\n" << text;
    const std::string line = text.substr(exec + 1, text.find('\n', exec + 1) - exec - 1);
    EXPECT_NE(line.find(launcher), std::string::npos) << entry << ": " << line;
  }

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

TEST_F(InstalledAgentE2e, AtQuitDuringALiveWithAutoUpdateOnTheDownloadedUpdateIsInstalledAndTheNewAgentStaysHidden) {
  if (!fs::exists(kChromium)) GTEST_SKIP() << "no Chromium on this machine";
  qv::testing::FakeLive site;
  site.set_live("rosa", "7001", kRoom);
  site.set_opening_frames({webcast::msg_frame({opening_chat()})});
  env_["QV_TIKTOK_BASE_URL"] = site.base_url();
  cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
  cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true,"agent_auto_update":true}})");
  // Started without "--minimized": the new agent, started with the same arguments, stays hidden
  // only for the mark the install at quit left.
  AgentProcess agent = start_agent({});
  {
    BridgeSocket page(home_.bridge_file());
    ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
    PageFeed feed;
    ASSERT_NO_FATAL_FAILURE(start_observing(page, feed, kRoom, milliseconds(60'000)));
    const json asked = page.invoke("updates_install_now");
    ASSERT_TRUE(asked["ok"].get<bool>()) << asked.dump();
    const std::vector<json> phases = phases_until(page, "downloaded");
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), json({{"kind", "downloaded"}, {"version", kNext}})) << "held during the live";
    EXPECT_EQ(fs::read_symlink(prefix_ / "lib" / "quorvane" / "current"), fs::path("versions") / kRunning);
    fs::remove(home_.bridge_file());
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  }
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the new agent never opened its test bridge";
  BridgeSocket page(home_.bridge_file());
  EXPECT_EQ(page.invoke("updates_status")["result"]["current_version"], kNext);
  EXPECT_EQ(lines_with(logs(home_.root()), {"agent.relaunched_minimized"}), 1u);
  EXPECT_EQ(query_text(database(), "SELECT relaunch_minimized FROM update_settings"), "0") << "the mark is taken";
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

TEST_F(InstalledAgentE2e, APackageFailingVerificationChangesNothing) {
  serve(next_package_bytes(), qv::testing::sign_agent_package(signer_, "other bytes", kNext));
  ASSERT_NO_FATAL_FAILURE(expect_refused("signature"));
}

TEST_F(InstalledAgentE2e, APackageWithADotDotEntryChangesNothing) {
  const std::string package = qv::testing::zip_entries({{"bin/quorvane-agent", "#!/bin/sh\n", S_IFREG | 0755},
                                                        {"../quorvane-escaped", "x", S_IFREG | 0644}});
  serve(package, qv::testing::sign_agent_package(signer_, package, kNext));
  ASSERT_NO_FATAL_FAILURE(expect_refused("server"));
  EXPECT_FALSE(fs::exists(prefix_ / "lib" / "quorvane" / "quorvane-escaped"));
  EXPECT_FALSE(fs::exists(prefix_ / "lib" / "quorvane-escaped"));
}

TEST_F(InstalledAgentE2e, APrefixTheAgentCannotWriteIsAnUnsupportedPlatform) {
  qv::testing::ReadOnlyFolder read_only(prefix_ / "lib" / "quorvane");
  ASSERT_NO_FATAL_FAILURE(expect_refused("unsupported_platform"));
}

}  // namespace
}  // namespace self_update_e2e_test
}  // namespace qv::app::main::e2e
