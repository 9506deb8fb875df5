// The real quorvane-agent, headless, with the voice catalogue on the fake cloud: signed out the
// catalogue refresh fails without a session; signing in makes the catalogue task fetch it
// ("voice://catalog" from the cloud); a language pack is downloaded from the fake cloud with its
// progress events; a preset is made from the template, saved and put in force; a voice is chosen;
// the moderation preview and a test text answer; the language is deleted again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "fakes/runtime_fixture.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/keyring_session.hpp"
#include "qv/voice_core/deployment.hpp"
#include "qv/voice_engine/digest.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace voice_catalog_e2e_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;

const std::string kModel(40'000, 'M');
const std::string kVoices(20'000, 'V');

// The test catalogue with its Spanish pack's files as the fake cloud serves them.
std::string served_catalog() {
  json catalog = json::parse(voice_runtime::fakes::runtime_catalog());
  catalog["catalog_version"] = "2026.12.17-e2e";
  for (json& model : catalog["models"]) {
    const std::string& content = model["file"] == "es-fast.gguf" ? kModel : kVoices;
    model["sha256"] = voice_engine::sha256_hex(content);
    model["size"] = content.size();
  }
  return catalog.dump();
}

class VoiceCatalogE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    auto keyring = qv::testing::KeyringSession::start(home_.root() / "keyring");
    ASSERT_TRUE(keyring.has_value()) << keyring.error();
    keyring_ = std::move(*keyring);
    env_ = home_.env(cloud_.base_url());
    env_["DBUS_SESSION_BUS_ADDRESS"] = keyring_->bus_address();
    env_["QV_VOICE_MODELS_BASE_URL"] = cloud_.base_url();
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/voice/catalog").reply(200, served_catalog()).header("ETag", "\"e2e-1\"");
    cloud_.on("GET", "/m/es-fast.gguf").reply_ranged(kModel);
    cloud_.on("GET", "/m/es-fast-voices.bin").reply_ranged(kVoices);
  }

  // The reply's result, failing the test when the command failed.
  static json result(BridgeSocket& page, const std::string& command, const json& args = json::object()) {
    const json reply = page.invoke(command, args);
    EXPECT_TRUE(reply["ok"].get<bool>()) << command << ": " << reply.dump();
    return reply["result"];
  }

  // The next event of that name's payload; a missing one fails the test by its name.
  static json payload(BridgeSocket& page, const std::string& name) {
    try {
      return page.next_event(name)["payload"];
    } catch (const std::exception& error) {
      ADD_FAILURE() << "no " << name << " event: " << error.what();
      return json::object();
    }
  }

  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-voice-catalog-e2e"};
  std::unique_ptr<qv::testing::KeyringSession> keyring_;  // the secret store the session is kept in
  std::map<std::string, std::string> env_;
};

TEST_F(VoiceCatalogE2e, CatalogueDownloadPresetsAndVoicesThroughTheAgent) {
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home_.bridge_file());
  json listed = page.invoke("voice_presets_list");
  const auto until = std::chrono::steady_clock::now() + milliseconds(30'000);
  while (!listed["ok"].get<bool>() && std::chrono::steady_clock::now() < until) listed = page.invoke("voice_presets_list");
  ASSERT_TRUE(listed["ok"].get<bool>()) << "voice never started: " << listed.dump();

  const json signed_out = page.invoke("voice_catalog_refresh");
  EXPECT_FALSE(signed_out["ok"].get<bool>());
  EXPECT_EQ(signed_out["error"]["code"], "VOICE_DOWNLOAD");
  const json failed = payload(page, "voice://catalog")["last_error"];
  EXPECT_EQ(failed["detail"], "catálogo: sin sesión");
  // What the voice screen shows in place of the log's detail.
  EXPECT_EQ(failed["cause"], (json{{"code", "AUTH_TOKEN_INVALID"}, {"i18n_key", "errors:AUTH_TOKEN_INVALID"}}));

  const json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
  ASSERT_TRUE(login["ok"].get<bool>()) << login.dump();
  json catalog = payload(page, "voice://catalog");
  EXPECT_EQ(catalog["origin"], "remote") << catalog.dump();
  EXPECT_EQ(catalog["catalog_version"], "2026.12.17-e2e");
  EXPECT_EQ(catalog["etag"], "\"e2e-1\"");

  const json downloaded = result(page, "voice_language_download", {{"lang", "es"}});
  EXPECT_EQ(downloaded["state"], "ready") << downloaded.dump();
  EXPECT_EQ(downloaded["bytes_on_disk"], kModel.size() + kVoices.size()) << downloaded.dump();
  EXPECT_EQ(downloaded["remaining_bytes"], 0U);
  const json progress = payload(page, "voice://download");
  EXPECT_EQ(progress["lang"], "es");
  EXPECT_EQ(progress["pack_total"], kModel.size() + kVoices.size());
  EXPECT_EQ(result(page, "voice_languages")[0]["state"], "ready");

  json preset = result(page, "voice_preset_template", {{"lang", "es"}});
  EXPECT_EQ(preset["id"], "");
  preset["name"] = "  Voz Única!  ";
  preset["enhance"] = false;
  const json saved = result(page, "voice_preset_save", {{"preset", preset}});
  EXPECT_EQ(saved["name"], "Voz Única!");
  EXPECT_TRUE(saved["id"].get<std::string>().starts_with("preset-voz-unica-")) << saved.dump();
  EXPECT_EQ(payload(page, "voice://presets")["presets"].size(), 2U) << "the migrated one and this one";
  const json activated = result(page, "voice_preset_activate", {{"id", saved["id"]}});
  EXPECT_EQ(activated["active"], saved["id"]);

  const json voices = result(page, "voice_voices_list", {{"lang", "es"}});
  ASSERT_EQ(voices.size(), 2U);
  const json chosen = result(page, "voice_set_active", {{"lang", "es"}, {"voiceId", "builtin:es:luis"}});
  EXPECT_EQ(chosen["voices"]["active"]["es"], "builtin:es:luis") << chosen.dump();
  const json refused = page.invoke("voice_set_active", {{"lang", "es"}, {"voiceId", "builtin:en:luis"}});
  EXPECT_EQ(refused["error"]["code"], "VOICE_INVALID_INPUT");

  const json moderated = result(page, "voice_moderation_preview", {{"text", "hola a todos"}});
  EXPECT_EQ(moderated["report"]["action"], "read");
  EXPECT_FALSE(moderated["spoken"].get<std::string>().empty());
  EXPECT_TRUE(result(page, "voice_test_text", {{"lang", "es"}}).is_string());
  EXPECT_EQ(page.invoke("voice_test_text", {{"lang", "ES"}})["ok"], false) << "a language value is the code exactly";

  const json freed = result(page, "voice_language_delete", {{"lang", "es"}});
  EXPECT_EQ(freed["freed_bytes"], kModel.size() + kVoices.size());
  EXPECT_EQ(result(page, "voice_languages")[0]["state"], "not_downloaded");

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace voice_catalog_e2e_test
}  // namespace qv::app::main::e2e
