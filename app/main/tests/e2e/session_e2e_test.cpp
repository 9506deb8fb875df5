// The real quorvane-agent, headless, with a real keyring daemon on a private bus: a session signed
// in against the fake cloud outlives a restart of the agent, and a diagnostics export of the
// running agent describes that session, the theme set and the system as the capture sees it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/keyring_session.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace session_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A renewal answer for the same user, told apart from the login by its e-mail and tokens.
std::string renewal_body() {
  nlohmann::json body = nlohmann::json::parse(login_body());
  body["access_token"] = "eyJhbGciOiJub25lIn0.eyJzaWQiOiJzLTIifQ.sig";
  body["refresh_token"] = "refresh-2";
  body["user"]["email"] = "ana.renewed@example.com";
  return body.dump();
}

// One entry of a zip archive, read back with unzip.
std::string zip_entry(const fs::path& archive, const std::string& name) {
  const std::string command = "unzip -p '" + archive.string() + "' '" + name + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return {};
  std::string out;
  std::array<char, 4096> chunk{};
  while (const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) out.append(chunk.data(), read);
  return out;
}

class SessionE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    auto keyring = qv::testing::KeyringSession::start(home_.root() / "keyring");
    ASSERT_TRUE(keyring.has_value()) << keyring.error();
    keyring_ = std::move(*keyring);
    env_ = home_.env(cloud_.base_url());
    env_["DBUS_SESSION_BUS_ADDRESS"] = keyring_->bus_address();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/account/preferences").reply(200, R"({"language":"es","theme":"dark","is_default":true})");
    cloud_.on("PUT", "/v1/account/preferences").reply(200, R"({"language":"es","theme":"light","is_default":false})");
  }

  AgentProcess start_agent() {
    fs::remove(home_.bridge_file());
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    EXPECT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    return agent;
  }

  static void sign_in(BridgeSocket& page) {
    const nlohmann::json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
    ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
    ASSERT_EQ(login["result"]["state"], "authenticated");
  }

  static void quit(BridgeSocket& page, AgentProcess& agent) {
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }

  // The requests to `path` so far.
  [[nodiscard]] std::vector<qv::testing::RecordedRequest> sent_to(const std::string& method,
                                                                  const std::string& path) const {
    std::vector<qv::testing::RecordedRequest> out;
    for (const auto& request : cloud_.requests()) {
      if (request.method == method && request.path() == path) out.push_back(request);
    }
    return out;
  }

  // Waits for the cloud's requests until `done` holds for them; false when they stop coming.
  template <class Done>
  bool wait_for_cloud(Done done) const {
    for (;;) {
      if (done()) return true;
      if (!cloud_.wait_for_requests(cloud_.requests().size() + 1, milliseconds(30'000))) return done();
    }
  }

  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-agent-session-e2e"};
  std::unique_ptr<qv::testing::KeyringSession> keyring_;
  std::map<std::string, std::string> env_;
};

TEST_F(SessionE2e, ASignedInSessionIsRestoredFromTheStoredTokenAfterARestart) {
  {
    AgentProcess agent = start_agent();
    BridgeSocket page(home_.bridge_file());
    sign_in(page);
    quit(page, agent);
  }
  ASSERT_TRUE(sent_to("POST", "/v1/auth/refresh").empty());

  cloud_.on("POST", "/v1/auth/refresh").reply(200, renewal_body());
  const std::size_t syncs_before = sent_to("GET", "/v1/account/preferences").size();
  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  // The restore renews with the token the first run left in the keyring, publishes the renewed
  // session and only then runs the login hook (the preferences sync).
  ASSERT_TRUE(wait_for_cloud([&] {
    return !sent_to("POST", "/v1/auth/refresh").empty() &&
           sent_to("GET", "/v1/account/preferences").size() > syncs_before;
  })) << "the restarted agent never renewed its session";
  const std::vector<qv::testing::RecordedRequest> renewals = sent_to("POST", "/v1/auth/refresh");
  ASSERT_EQ(renewals.size(), 1u);
  EXPECT_NE(renewals[0].body.find("\"refresh-1\""), std::string::npos) << renewals[0].body;

  const nlohmann::json session = page.invoke("auth_session");
  ASSERT_TRUE(session["ok"].get<bool>()) << session.dump();
  EXPECT_EQ(session["result"]["state"], "authenticated");
  EXPECT_EQ(session["result"]["user_id"], "u-1");
  EXPECT_EQ(session["result"]["email"], "ana.renewed@example.com");
  quit(page, agent);
}

TEST_F(SessionE2e, AnExportOfTheRunningAgentDescribesItsSessionThemeAndChrome) {
  // Chrome is found where the capture looks for it, not on $PATH.
  const bool chrome_installed = fs::exists("/usr/bin/chromium") || fs::exists("/usr/bin/google-chrome");
  env_["PATH"] = (home_.root() / "no-programs").string();
  // The desktop's Downloads folder is the user's own XDG folder.
  fs::create_directories(home_.root() / "config");
  std::ofstream(home_.root() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n";

  AgentProcess agent = start_agent();
  BridgeSocket page(home_.bridge_file());
  sign_in(page);
  const nlohmann::json theme = page.invoke("preferences_set_theme", {{"theme", "light"}});
  ASSERT_TRUE(theme["ok"].get<bool>()) << theme.dump();

  const fs::path exports = home_.root() / "exports";
  fs::create_directories(exports);
  AgentProcess exporter =
      AgentProcess::start(agent_program(), {"--minimized", "--export-diagnostics", exports.string()}, env_);
  EXPECT_EQ(exporter.wait_exit(milliseconds(30'000)), 0);
  fs::path archive;
  const auto bundle_written = [&] {
    for (const auto& entry : fs::directory_iterator(exports)) {
      if (entry.path().extension() == ".zip") archive = entry.path();
    }
    return !archive.empty();
  };
  ASSERT_TRUE(wait_in_folder(exports, bundle_written, milliseconds(30'000))) << "no bundle from the running agent";

  const nlohmann::json session = nlohmann::json::parse(zip_entry(archive, "session.json"));
  EXPECT_EQ(session["state"], "authenticated") << session.dump();
  EXPECT_EQ(session["user_id"], "u-1");
  EXPECT_NE(session["email_masked"], "ana@example.com");
  EXPECT_EQ(session["roles"], nlohmann::json({"streamer"}));
  ASSERT_TRUE(session["refresh_expires_at_ms"].is_number_integer()) << session.dump();
  EXPECT_GT(session["refresh_expires_at_ms"].get<std::int64_t>(), session["logged_in_at_ms"].get<std::int64_t>());

  const nlohmann::json settings = nlohmann::json::parse(zip_entry(archive, "settings.json"));
  EXPECT_EQ(settings["ui_theme"], "light") << settings.dump();

  const std::string problems = zip_entry(archive, "problems.json");
  if (chrome_installed) {
    EXPECT_EQ(problems.find("chrome_not_found"), std::string::npos) << problems;
  }

  const nlohmann::json exported = page.invoke("diagnostics_export");
  ASSERT_TRUE(exported["ok"].get<bool>()) << exported.dump();
  const std::string file_name = exported["result"]["file_name"].get<std::string>();
  EXPECT_TRUE(fs::exists(home_.root() / "home" / "Descargas" / file_name));
  EXPECT_FALSE(fs::exists(home_.root() / "home" / "Downloads"));
  quit(page, agent);
}

}  // namespace
}  // namespace session_e2e_test
}  // namespace qv::app::main::e2e
