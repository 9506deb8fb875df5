// The real quorvane-agent, headless, speaking through a PulseAudio daemon of the test's own: the
// voice folder holds a test catalogue and the synthetic "micro" speech model with its stamps; the
// agent starts voice ("voice.init"), preheats 3 s later and reports "voice://status", and a
// `voice_action_play_stream` gives started and ended "voice://action" events through the test
// bridge while its audio reaches the null sink's monitor; a live profile's voice part is laid and
// cleared. The reader's settings are set, spoken through and kept for the next start; a simulated
// chat runs and stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fakes/runtime_fixture.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/pulse_daemon.hpp"
#include "qv/testing/speech_model.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"

namespace qv::app::main::e2e {
namespace voice_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The catalogue's size of a file replaced by the size it has on disk.
std::string with_size(std::string text, std::uint64_t from, std::uint64_t to) {
  const std::string key = "\"size\": " + std::to_string(from) + ",";
  const auto at = text.find(key);
  return text.replace(at, key.size(), "\"size\": " + std::to_string(to) + ",");
}

// The micro model and its voices as the Spanish fast pack of a test catalogue, with their stamps.
void install_micro_pack(const fs::path& voice_dir) {
  const fs::path models = voice_dir / "models";
  fs::create_directories(models);
  const qv::testing::ModelOptions model = qv::testing::micro_model();
  qv::testing::VoicesOptions voices;
  voices.dim = model.dim;
  voices.n_layers = model.n_layers;
  voices.voices = {{"ana", 100, qv::voice_native_sys::DType::F32}};
  ASSERT_TRUE(qv::testing::write_model(models / "es-fast.gguf", model).has_value());
  ASSERT_TRUE(qv::testing::write_voices(models / "es-fast-voices.bin", voices).has_value());
  std::string catalog = qv::voice_runtime::fakes::runtime_catalog();
  catalog = with_size(catalog, 1000, fs::file_size(models / "es-fast.gguf"));
  catalog = with_size(catalog, 2000, fs::file_size(models / "es-fast-voices.bin"));
  std::ofstream(voice_dir / "catalog.json") << catalog;
  ASSERT_TRUE(qv::voice_engine::write_stamp(models / "es-fast.gguf", std::string(64, 'a')).has_value());
  ASSERT_TRUE(qv::voice_engine::write_stamp(models / "es-fast-voices.bin", std::string(64, 'b')).has_value());
}

// Log lines and the monitor's recording grow by appends, which the folder waits do not see: these
// look again every 50 ms.
bool poll_until(const std::function<bool()>& check, milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

float peak_of_s16(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  float peak = 0.0F;
  std::int16_t sample = 0;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample))) {
    peak = std::max(peak, std::fabs(static_cast<float>(sample) / 32768.0F));
  }
  return peak;
}

class VoiceE2e : public ::testing::Test {
 protected:
  VoiceE2e() : env_(home_.env(cloud_.base_url())) { env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus(); }

  [[nodiscard]] fs::path app_dir() const { return home_.root() / "data" / "Quorvane"; }
  [[nodiscard]] bool wait_for_log(const std::vector<std::string>& parts, milliseconds deadline) const {
    return poll_until([&] { return lines_with(logs(home_.root()), parts) > 0; }, deadline);
  }

  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-voice-e2e"};
  std::map<std::string, std::string> env_;
};

TEST_F(VoiceE2e, StartsVoicePreheatsAndPlaysAnActionAtTheSink) {
  if (!qv::testing::PulseDaemon::available()) GTEST_SKIP() << "pulseaudio, pactl or parec missing";
  qv::testing::PulseDaemon daemon;
  ASSERT_TRUE(daemon.ready());
  env_["PULSE_SERVER"] = daemon.server();  // the agent's sound server is the test's daemon
  ASSERT_NO_FATAL_FAILURE(install_micro_pack(app_dir() / "data" / "voice"));
  const fs::path recording = daemon.folder() / "monitor.raw";
  auto parec = daemon.record("qvtest.monitor", 48000, recording);

  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home_.bridge_file());
  ASSERT_TRUE(wait_for_log({"voice.init", "data_dir"}, milliseconds(30'000))) << logs(home_.root());
  // The reader is off by default: the preheat only says so, 3 s after the start.
  ASSERT_TRUE(wait_for_log({"voice.preheat.reader_off", "\"lang\":\"es\""}, milliseconds(30'000))) << logs(home_.root());
  // The preheat reports the runtime's status to the page.
  const nlohmann::json status = page.next_event("voice://status");
  EXPECT_EQ(status["payload"]["quality"], "fast") << status.dump();
  EXPECT_FALSE(status["payload"]["reader"]["enabled"].get<bool>());
  EXPECT_TRUE(status["payload"]["hw"].is_object());
  EXPECT_EQ(status["payload"]["catalog"]["origin"], "cache");

  const nlohmann::json played =
      page.invoke("voice_action_play_stream", {{"ticket", 7}, {"text", "hola a todos"}, {"lang", "es"}});
  ASSERT_TRUE(played["ok"].get<bool>()) << played.dump();
  EXPECT_TRUE(played["result"].is_null());
  std::vector<std::string> kinds;
  while (kinds.empty() || (kinds.back() != "ended" && kinds.back() != "failed")) {
    const nlohmann::json event = page.next_event("voice://action");
    ASSERT_EQ(event["payload"]["ticket"], 7) << event.dump();
    kinds.push_back(event["payload"]["kind"]);
    if (kinds.back() == "failed") ADD_FAILURE() << event.dump();
  }
  // A stream is spoken while it is synthesised: the runtime announces no "prepared" for it.
  EXPECT_EQ(kinds, (std::vector<std::string>{"started", "ended"}));
  ASSERT_TRUE(poll_until([&] { return peak_of_s16(recording) > 0.001F; }, milliseconds(20'000)))
      << "no audio at the sink's monitor";
  parec.stop();

  // A live profile's voice part is laid over the running runtime, its texts queued to prepare.
  const nlohmann::json laid = page.invoke(
      "voice_live_profile_apply",
      {{"profile", {{"reader_overrides", nlohmann::json::object()}, {"prerender", {{{"text", "gracias"}, {"lang", "es"}}}}}}});
  ASSERT_TRUE(laid["ok"].get<bool>()) << laid.dump();
  EXPECT_EQ(laid["result"], nlohmann::json::parse(R"({"preset":null,"overrides":{}})")) << laid.dump();
  const nlohmann::json cleared = page.invoke("voice_live_profile_apply", {{"profile", nullptr}});
  ASSERT_TRUE(cleared["ok"].get<bool>()) << cleared.dump();
  EXPECT_TRUE(cleared["result"].is_null());

  const nlohmann::json refused = page.invoke("voice_action_play", {{"ticket", 9223372036854775813ULL}});
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_EQ(refused["error"]["code"], "VOICE_INVALID_INPUT");
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

TEST_F(VoiceE2e, TheReaderIsSetSpeaksAndKeepsItsSettingsForTheNextStart) {
  if (!qv::testing::PulseDaemon::available()) GTEST_SKIP() << "pulseaudio, pactl or parec missing";
  qv::testing::PulseDaemon daemon;
  ASSERT_TRUE(daemon.ready());
  env_["PULSE_SERVER"] = daemon.server();
  ASSERT_NO_FATAL_FAILURE(install_micro_pack(app_dir() / "data" / "voice"));
  const fs::path recording = daemon.folder() / "monitor.raw";
  auto parec = daemon.record("qvtest.monitor", 48000, recording);

  nlohmann::json settings;
  {
    AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
    ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
    BridgeSocket page(home_.bridge_file());
    ASSERT_TRUE(wait_for_log({"voice.preheat.reader_off"}, milliseconds(30'000))) << logs(home_.root());
    (void)page.next_event("voice://status");

    const nlohmann::json got = page.invoke("voice_reader_get");
    ASSERT_TRUE(got["ok"].get<bool>()) << got.dump();
    settings = got["result"];
    EXPECT_FALSE(settings["reader"]["enabled"].get<bool>());
    settings["reader"]["enabled"] = true;
    const nlohmann::json set = page.invoke("voice_reader_set", {{"settings", settings}});
    ASSERT_TRUE(set["ok"].get<bool>()) << set.dump();
    EXPECT_EQ(set["result"], settings);
    // The new settings' status follows without the command waiting for it.
    const nlohmann::json status = page.next_event("voice://status");
    EXPECT_TRUE(status["payload"]["reader"]["enabled"].get<bool>()) << status.dump();

    const nlohmann::json blank = page.invoke("voice_say", {{"text", "   "}});
    EXPECT_FALSE(blank["ok"].get<bool>()) << blank.dump();
    const nlohmann::json said = page.invoke("voice_say", {{"text", "hola a todos"}});
    ASSERT_TRUE(said["ok"].get<bool>()) << said.dump();
    EXPECT_EQ(said["result"], true);
    ASSERT_TRUE(poll_until([&] { return peak_of_s16(recording) > 0.001F; }, milliseconds(30'000)))
        << "the reader was not heard at the sink's monitor\n" << logs(home_.root());
    parec.stop();

    const nlohmann::json simulated =
        page.invoke("voice_simulate_chat", {{"lang", "es"}, {"count", 1000}, {"rate", 2.0}});
    ASSERT_TRUE(simulated["ok"].get<bool>()) << simulated.dump();
    EXPECT_TRUE(simulated["result"]["running"].get<bool>()) << simulated.dump();
    EXPECT_TRUE(simulated["result"]["reader_enabled"].get<bool>());
    const nlohmann::json stopped = page.invoke("voice_simulate_stop");
    ASSERT_TRUE(stopped["ok"].get<bool>()) << stopped.dump();
    const nlohmann::json after = page.invoke("voice_simulate_status");
    EXPECT_FALSE(after["result"]["running"].get<bool>()) << after.dump();
    EXPECT_TRUE(after["result"]["lang"].is_null());

    const nlohmann::json last = page.invoke("voice_benchmark_last");
    ASSERT_TRUE(last["ok"].get<bool>()) << last.dump();
    EXPECT_TRUE(last["result"].is_null()) << "no benchmark has run";
    EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
    EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
  }

  // The next start reads the saved settings: the reader is on from the start.
  fs::remove(home_.bridge_file());
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never reopened its test bridge";
  BridgeSocket page(home_.bridge_file());
  // With the reader on, the preheat renders a short text before it reports, seconds on a loaded
  // machine (longer than one bridge read waits); its log line comes just before the status.
  ASSERT_TRUE(wait_for_log({"voice.preheat.done"}, milliseconds(60'000))) << logs(home_.root());
  const nlohmann::json preheated = page.next_event("voice://status");
  EXPECT_TRUE(preheated["payload"]["reader"]["enabled"].get<bool>()) << preheated.dump();
  const nlohmann::json again = page.invoke("voice_reader_get");
  ASSERT_TRUE(again["ok"].get<bool>()) << again.dump();
  EXPECT_EQ(again["result"], settings);
  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace voice_e2e_test
}  // namespace qv::app::main::e2e
