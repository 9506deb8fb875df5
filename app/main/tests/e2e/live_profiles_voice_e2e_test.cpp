// The real quorvane-agent, headless, with its voice runtime on a PulseAudio daemon of the test's
// own: the fake cloud hands it a profile whose rule plays a WAV file of the test; making it the
// active profile has the "live-voice" thread decode the sound ahead, which shows as a "prepared"
// voice action of a live-profile ticket (bit 63 set); the sound check of the same file answers its
// length through the voice runtime, and a relative path is refused without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/pulse_daemon.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/capture_steps.hpp"
#include "tests/e2e/cloud_answers.hpp"

namespace qv::app::main::e2e {
namespace live_profiles_voice_e2e_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;

constexpr std::uint64_t kLiveTicket = std::uint64_t{1} << 63;

void put_le(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A mono 16-bit 48 kHz WAV file of `ms` milliseconds of a quiet tone.
void write_wav(const fs::path& path, std::uint32_t ms) {
  const std::uint32_t frames = 48 * ms;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  put_le(out, 36 + frames * 2, 4);
  out.write("WAVEfmt ", 8);
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, 1, 2);
  put_le(out, 48000, 4);
  put_le(out, 96000, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out.write("data", 4);
  put_le(out, frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto sample = static_cast<std::int16_t>(3000.0 * std::sin(static_cast<double>(i) * 0.0575));
    put_le(out, static_cast<std::uint16_t>(sample), 2);
  }
}

std::string sound_profile(const fs::path& sound) {
  return R"({"schema": "live-profile/v1", "profile_id": "p-1", "profile_version": 2, "name": "Sonidos", "games": [],)"
         R"( "rules": [{"rule_id": "ding", "name": "Ding", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
         R"( "trigger": {"type": "comment", "match": "contains", "text": "ding", "case_sensitive": false},)"
         R"( "actions": [{"action_key": "sound.play", "params": {"file": ")" +
         sound.string() + R"(", "volume": 50}}]}]})";
}

// The next "voice://action" of a live-profile ticket, skipping the others.
json next_live_action(BridgeSocket& page) {
  for (;;) {
    json event = page.next_event("voice://action");
    const json& ticket = event["payload"]["ticket"];
    if (ticket.is_number_unsigned() && (ticket.get<std::uint64_t>() & kLiveTicket) != 0) return event["payload"];
  }
}

class LiveProfilesVoiceE2e : public ::testing::Test {
 protected:
  LiveProfilesVoiceE2e() : env_(home_.env(cloud_.base_url())) {
    env_["DBUS_SESSION_BUS_ADDRESS"] = home_.no_session_bus();
    fs::create_directories(home_.root() / "sounds");
    write_wav(sound_, 500);
    cloud_.on("POST", "/v1/auth/login").reply(200, login_body());
    cloud_.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
    cloud_.on("GET", "/v1/live-profiles").reply(200, R"({"items":[{"profile_id":"p-1","profile_version":2}]})");
    cloud_.on("GET", "/v1/live-profiles/p-1").reply(200, R"({"profile":)" + sound_profile(sound_) + "}");
    cloud_.on("POST", "/v1/auth/logout").reply(204);
  }

  qv::testing::FakeCloud cloud_;
  AgentHome home_{"qv-agent-live-voice-e2e"};
  fs::path sound_ = home_.root() / "sounds" / "ding.wav";
  std::map<std::string, std::string> env_;
};

TEST_F(LiveProfilesVoiceE2e, TheActiveProfilesSoundIsDecodedAheadAndChecksAnswerItsLength) {
  if (!qv::testing::PulseDaemon::available()) GTEST_SKIP() << "pulseaudio, pactl or parec missing";
  qv::testing::PulseDaemon daemon;
  ASSERT_TRUE(daemon.ready());
  env_["PULSE_SERVER"] = daemon.server();
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env_);
  ASSERT_TRUE(wait_for_file(home_.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home_.bridge_file());
  ASSERT_NO_FATAL_FAILURE(sign_in(page, cloud_));
  json listed = page.invoke("live_profiles_list");
  for (int tries = 0; listed["result"].size() != 1 && tries < 600; ++tries) listed = page.invoke("live_profiles_list");
  ASSERT_EQ(listed["result"].size(), 1u) << listed.dump();

  const json chosen = page.invoke("live_profiles_set_active", {{"profileId", "p-1"}});
  ASSERT_EQ(chosen["result"]["reason"], "chosen") << chosen.dump();
  const json preloaded = next_live_action(page);
  EXPECT_EQ(preloaded["kind"], "prepared") << preloaded.dump();
  EXPECT_EQ(preloaded["audio_ms"], 500) << preloaded.dump();

  const json checked = page.invoke("live_profiles_check_sound", {{"path", std::string(" ").append(sound_.string()).append(" ")}});
  EXPECT_EQ(checked["result"], json({{"ok", true}, {"audio_ms", 500}})) << checked.dump();
  const json relative = page.invoke("live_profiles_check_sound", {{"path", "sounds/ding.wav"}});
  EXPECT_EQ(relative["result"], json({{"ok", false}, {"code", "VOICE_INVALID_INPUT"}})) << relative.dump();

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace live_profiles_voice_e2e_test
}  // namespace qv::app::main::e2e
