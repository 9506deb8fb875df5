// The real quorvane-agent, headless, signed in against the fake cloud, with a fake kit CDN serving
// a real package signed at test time (its key given to the agent as the stand-in's): a download
// the CDN cuts fails and keeps its bytes, the next install asks for the rest with a range while a
// second install of the game is refused as busy, the local API serves the web kit at once and
// again after a restart, the folder commands answer through the desktop shell, and an uninstall
// takes the kit away.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/kit_package.hpp"
#include "qv/testing/temp_folder.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"
#include "tests/e2e/local_http.hpp"

namespace qv::app::main::e2e {
namespace kits_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr const char* kGame = "0190a8b2-d3e0-7000-8000-0000000000e1";
constexpr const char* kPage = "<!doctype html><title>Kit</title><h1>Hola desde el kit</h1>";

// The status of GET `target` once the local API answers at all, asking for up to 10 s.
int served_status(std::uint16_t port, const std::string& target) {
  const auto end = std::chrono::steady_clock::now() + milliseconds(10'000);
  while (std::chrono::steady_clock::now() < end) {
    const int status = local_get(port, target).status;
    if (status != 0) return status;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return 0;
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that do not compress, so the package is large enough to cut in the middle.
std::string noise(std::size_t count) {
  std::string out(count, '\0');
  std::uint32_t state = 2463534242u;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return out;
}

class KitsE2e : public ::testing::Test {
 protected:
  KitsE2e() : env_(home_.env(cloud_.base_url())) {
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    env_["QV_KIT_CDN_BASE_URL"] = cdn_.base_url();
    env_["QV_KIT_PUBLIC_KEY"] = packager_.public_key_file();
    env_["QV_TEST_FILE_DIALOG_FILE"] = (work_.path() / "dialog.txt").string();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    kit_ = packager_.build({kGame, "e2e-kit", "Kit", "1.0.0", "web", "index.html",
                            {{"index.html", kPage}, {"assets/noise.bin", noise(600'000)}}},
                           work_.path() / "e2e-kit-1.0.0.zip");
    const nlohmann::json release = {{"release_id", "r1"},
                                    {"version", "1.0.0"},
                                    {"target", "web"},
                                    {"url", cdn_.base_url() + "/kits/e2e-kit-1.0.0.zip"},
                                    {"size_bytes", kit_.size_bytes},
                                    {"sha256", kit_.sha256},
                                    {"signature", kit_.signature},
                                    {"notes", nullptr},
                                    {"published_at", "2026-01-01T00:00:00Z"}};
    cloud_.on("GET", std::string("/v1/games/") + kGame)
        .reply(200,
               nlohmann::json{{"id", kGame}, {"slug", "e2e-kit"}, {"platform", "web"}, {"release", release}}.dump());
  }

  AgentProcess start_agent() {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }
  static void quit(BridgeSocket& page, AgentProcess& agent) {
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }
  fs::path cache_file() const {
    return home_.root() / "data" / "Quorvane" / "data" / "kits" / "cache" / (std::string(kGame) + "-1.0.0.zip.part");
  }

  qv::testing::FakeCloud cloud_;
  qv::testing::FakeCloud cdn_;
  qv::testing::KitPackager packager_;
  qv::testing::TempFolder work_{"qv-kits-e2e-"};
  qv::testing::BuiltKit kit_;
  AgentHome home_{"qv-agent-kits-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(KitsE2e, ACutDownloadResumesAndTheWebKitIsServedAcrossARestartUntilUninstalled) {
  const std::string package = bytes_of(kit_.zip);
  // Cut in the middle, then refused, so the first install fails; then the rest, slowly enough for
  // a second install to meet the first.
  cdn_.on("GET", "/kits/e2e-kit-1.0.0.zip")
      .reply(200, package)
      .header("Content-Type", "application/zip")
      .cut_after(package.size() / 2)
      .times(1)
      .reply(404)
      .times(1)
      .reply_ranged(package)
      .delay_ms(1'500)
      .times(1)
      .reply_ranged(package);
  const std::uint16_t port = free_port();
  {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    const nlohmann::json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
    ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
    ASSERT_TRUE(page.invoke("settings_set_local_api_port", {{"port", port}})["ok"].get<bool>());
    EXPECT_EQ(page.invoke("kits_list")["result"], nlohmann::json::array());

    const nlohmann::json failed = page.invoke("kits_install", {{"gameId", kGame}});
    ASSERT_FALSE(failed["ok"].get<bool>()) << failed.dump();
    EXPECT_EQ(failed["error"]["code"], "download_failed");
    EXPECT_EQ(failed["error"]["i18n_key"], "games:kit.errors.download_failed");
    ASSERT_TRUE(fs::exists(cache_file()));
    const std::uintmax_t kept = fs::file_size(cache_file());
    EXPECT_GT(kept, 0U);

    const std::uint64_t first = page.send_invoke("kits_install", {{"gameId", kGame}});
    ASSERT_TRUE(cdn_.wait_for_requests(3)) << "the second install never asked the CDN";
    const nlohmann::json busy = page.invoke("kits_install", {{"gameId", kGame}});
    ASSERT_FALSE(busy["ok"].get<bool>());
    EXPECT_EQ(busy["error"]["code"], "busy");
    const nlohmann::json installed = page.reply_to(first);
    ASSERT_TRUE(installed["ok"].get<bool>()) << installed.dump();
    EXPECT_EQ(installed["result"]["slug"], "e2e-kit");
    EXPECT_EQ(installed["result"]["entry"], "index.html");
    const auto requests = cdn_.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(requests[2].header("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_FALSE(fs::exists(cache_file()));

    // The install's progress reached the page, ending with the installing phase.
    nlohmann::json progress;
    do {
      progress = page.next_event("kits://progress")["payload"];
      EXPECT_EQ(progress["game_id"], kGame);
    } while (progress["phase"] != "installing");

    const auto entry = local_get(port, "/kits/e2e-kit/");
    EXPECT_EQ(entry.status, 200);
    EXPECT_NE(entry.body.find("Hola desde el kit"), std::string::npos);
    EXPECT_TRUE(page.invoke("kits_open_game", {{"gameId", kGame}})["ok"].get<bool>());
    quit(page, agent);
  }
  {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    EXPECT_EQ(served_status(port, "/kits/e2e-kit/index.html"), 200) << "the index is loaded again at start-up";
    const nlohmann::json listed = page.invoke("kits_list");
    ASSERT_EQ(listed["result"].size(), 1U) << listed.dump();
    EXPECT_TRUE(page.invoke("kits_open_folder", {{"gameId", kGame}})["ok"].get<bool>());

    // The folder dialog answers from the test file: a FiveM folder is taken as chosen, the same
    // folder is no GTA V folder, and there is no GTA V to detect on this system.
    const fs::path resources = work_.path() / "server" / "resources";
    fs::create_directories(resources);
    std::ofstream(work_.path() / "dialog.txt") << resources.string() << "\n";
    EXPECT_EQ(page.invoke("kits_pick_folder", {{"target", "fivem"}})["result"],
              (nlohmann::json{{"path", resources.string()}, {"gta", nullptr}}));
    EXPECT_EQ(page.invoke("kits_pick_folder", {{"target", "gtav"}})["error"]["code"], "folder_invalid");
    EXPECT_EQ(page.invoke("kits_gta_detect")["result"], nlohmann::json::array());
    const nlohmann::json removed = page.invoke("kits_uninstall", {{"gameId", kGame}});
    ASSERT_TRUE(removed["ok"].get<bool>()) << removed.dump();
    EXPECT_EQ(removed["result"],
              nlohmann::json::parse(R"({"removed":["index.html","assets/noise.bin"],"kept":[]})"));
    EXPECT_EQ(local_get(port, "/kits/e2e-kit/index.html").status, 404);
    EXPECT_EQ(page.invoke("kits_list")["result"], nlohmann::json::array());
    quit(page, agent);
  }
}

}  // namespace
}  // namespace kits_e2e_test
}  // namespace qv::app::main::e2e
