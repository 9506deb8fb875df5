// voice_commands_bench.cpp - two voice commands of the optimised agent, asked through its test bridge.
//
// 1. `voice_status` with every pack on disk: a catalogue of the seven languages in the three
//    qualities, its 42 files (1 MiB each) laid in the models folder with their stamps, so nothing is
//    hashed. The first answer, then p50, p99 and max over the following calls, each a whole round
//    trip of the bridge (goal: p99 under 20 ms), beside the round trip of a small answer (`app_info`).
// 2. `voice_preset_preview` of a Spanish preset on the synthetic "bench" pack (real widths; the
//    agent on three processors, its engine on one thread), its sound going to a PulseAudio daemon
//    of the run's own: the time from the command to its first sample at the sink's monitor, the
//    first preview (engine load included) apart from the following ones, with the answer's own
//    `first_chunk_ms`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/bench/figures.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/pulse_daemon.hpp"
#include "qv/voice_core/deployment.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_engine/digest.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/monitor_recording.hpp"
#include "tests/e2e/read_aloud_run.hpp"
#include "qv/testing/speech_pack.hpp"
#include "qv/bench/percentile.hpp"

namespace fs = std::filesystem;
namespace e2e = qv::app::main::e2e;
using nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFileBytes = 1 << 20;
constexpr unsigned kRateHz = 48000;
constexpr float kAudible = 0.001F;

using qv::bench::percentile;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The seven languages in three qualities, every file the same 1 MiB, laid out and stamped.
bool seven_languages(const fs::path& voice_dir) {
  const std::string bytes(kFileBytes, 'x');
  const std::string digest = qv::voice_engine::sha256_hex(bytes);
  const std::string cdn(qv::voice_core::deployment().cdn_host);
  json languages = json::array();
  json models = json::array();
  json voices = json::array();
  fs::create_directories(voice_dir / "models");
  for (const qv::voice_core::Lang lang : qv::voice_core::kAllLangs) {
    const std::string code(qv::voice_core::lang_code(lang));
    json packs = json::array();
    for (const std::string quality : {"small", "fast", "high"}) {
      const std::string model = code + "." + quality + ".model";
      const std::string voice_file = code + "." + quality + ".voices";
      packs.push_back({{"quality", quality}, {"model", model}, {"voices", voice_file}});
      for (const auto& [id, kind] : {std::pair{model, "tts_model"}, std::pair{voice_file, "tts_voices"}}) {
        const std::string file = id + ".bin";
        models.push_back({{"id", id}, {"file", file}, {"url", "https://" + cdn + "/m/" + file}, {"sha256", digest},
                          {"size", kFileBytes}, {"license", "apache-2.0"}, {"attribution", "Quorvane"},
                          {"kind", kind}, {"lang", code}});
        if (!(std::ofstream(voice_dir / "models" / file, std::ios::binary) << bytes)) return false;
        if (!qv::voice_engine::write_stamp(voice_dir / "models" / file, digest)) return false;
      }
    }
    languages.push_back({{"code", code}, {"name", std::string(qv::voice_core::lang_native_name(lang))}, {"enabled", true},
                         {"packs", packs}});
    voices.push_back({{"id", "builtin:" + code + ":ana"}, {"lang", code}, {"gender", "female"}, {"pack_voice", "ana"},
                      {"native", true}, {"license", "cc0"}, {"attribution", "Ana"},
                      {"source_url", "https://example.org/ana"}, {"default", true}});
  }
  const json catalog = {{"schema", 1}, {"catalog_version", "bench-status-1"}, {"languages", languages},
                        {"models", models}, {"voices", voices}, {"asr", json::array()}};
  return static_cast<bool>(std::ofstream(voice_dir / "catalog.json") << catalog.dump());
}

// The agent of this build in a fresh home, once its voice runtime answers `voice_status`.
struct Agent {
  Agent(e2e::AgentHome& home, const qv::testing::FakeCloud& cloud, std::map<std::string, std::string> extra,
        const std::string& processors)
      : process([&] {
          std::map<std::string, std::string> env = home.env(cloud.base_url());
          env["DBUS_SESSION_BUS_ADDRESS"] = home.no_session_bus();
          env.merge(extra);
          return e2e::AgentProcess::start("/usr/bin/taskset",
                                          {"-c", processors, QV_BENCH_AGENT_PROGRAM, "--minimized"}, env);
        }()) {
    if (!e2e::wait_for_file(home.bridge_file(), milliseconds(60'000))) return;
    page.emplace(home.bridge_file());
    const Clock::time_point end = Clock::now() + milliseconds(60'000);
    while (Clock::now() < end) {
      if (page->invoke("voice_status")["ok"] == true) {
        ready = true;
        return;
      }
      std::this_thread::sleep_for(milliseconds(100));  // the start-up task installs the runtime
    }
  }
  ~Agent() {
    if (page) (void)page->invoke("app_quit_now");
    (void)process.wait_exit(milliseconds(30'000));
  }

  e2e::AgentProcess process;
  std::optional<e2e::BridgeSocket> page;
  bool ready = false;
};

// The p99 of `voice_status` after its first answer; none when the agent could not be asked.
std::optional<double> status_bench(int calls) {
  qv::testing::FakeCloud cloud;
  e2e::AgentHome home("qv-bench-status");
  if (!seven_languages(home.root() / "data" / "Quorvane" / "data" / "voice")) {
    std::printf("status: cannot lay out the packs\n");
    return std::nullopt;
  }
  Agent agent(home, cloud, {}, e2e::last_three_processors());
  if (!agent.ready) {
    std::printf("status: the agent's voice never answered\n");
    return std::nullopt;
  }
  std::vector<double> times;
  std::size_t ready_packs = 0;
  std::size_t bytes = 0;
  for (int n = 0; n < calls; ++n) {
    const Clock::time_point sent = Clock::now();
    const json answer = agent.page->invoke("voice_status");
    times.push_back(ms_since(sent));
    bytes = answer.dump().size();
    ready_packs = 0;
    for (const json& language : answer["result"]["models"]) {
      for (const json& quality : language["qualities"]) ready_packs += quality["state"] == "ready" ? 1 : 0;
    }
  }
  std::vector<double> baseline;
  for (int n = 0; n < calls; ++n) {
    const Clock::time_point sent = Clock::now();
    (void)agent.page->invoke("app_info");
    baseline.push_back(ms_since(sent));
  }
  std::printf("bridge round trip of app_info: p50 %.2f ms, max %.2f ms\n", percentile(baseline, 0.5), percentile(baseline, 1.0));
  std::printf("voice_status: 7 languages x 3 qualities on disk (%zu packs ready), %zu-byte answer; "
              "first %.2f ms; then %d calls p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              ready_packs, bytes, times.front(), calls - 1, percentile({times.begin() + 1, times.end()}, 0.5),
              percentile({times.begin() + 1, times.end()}, 0.99), percentile({times.begin() + 1, times.end()}, 1.0));
  return percentile({times.begin() + 1, times.end()}, 0.99);
}

void preview_bench(int previews) {
  if (!qv::testing::PulseDaemon::available()) {
    std::printf("preview: skipped, pulseaudio, pactl or parec missing\n");
    return;
  }
  qv::testing::ModelOptions model = qv::testing::bench_model();
  model.eos_bias = 20.0F;  // utterances end at the first frame the end of speech may fire
  const auto pack = qv::testing::SpeechPack::make(model);
  qv::testing::FakeCloud cloud;
  e2e::AgentHome home("qv-bench-preview");
  if (!pack || !pack->install(home.root() / "data" / "Quorvane" / "data" / "voice")) {
    std::printf("preview: cannot lay out the bench pack\n");
    return;
  }
  qv::testing::PulseDaemon daemon;
  const e2e::MonitorRecording recording(daemon.folder() / "monitor.raw", kRateHz);
  qv::testing::ChildProcess parec = daemon.record("qvtest.monitor", kRateHz, daemon.folder() / "monitor.raw");
  const std::string processors = e2e::last_three_processors();
  Agent agent(home, cloud, {{"PULSE_SERVER", daemon.server()}}, processors);
  if (!daemon.ready() || !agent.ready) {
    std::printf("preview: the agent's voice never answered\n");
    return;
  }
  const json preset = {{"lang", "es"}, {"voice", "builtin:es:ana"}, {"quality", "fast"}, {"enhance", false}};
  std::vector<double> heard_ms;
  std::vector<double> first_chunk_ms;
  for (int n = 0; n <= previews; ++n) {
    if (!recording.wait_silent_tail(milliseconds(300), kAudible, milliseconds(15'000))) break;
    const e2e::MonitorRecording::Mark before = recording.mark();
    const std::uint64_t id = agent.page->send_invoke("voice_preset_preview", {{"preset", preset}, {"text", "hola a todos, bienvenidos al directo"}});
    const auto heard = recording.first_loud_after(before, kAudible, milliseconds(30'000));
    const json answer = agent.page->reply_to(id);
    if (!heard || answer["ok"] != true) {
      std::printf("preview %d failed: %s\n", n, answer.dump().c_str());
      return;
    }
    heard_ms.push_back(std::chrono::duration<double, std::milli>(*heard - before.at).count());
    first_chunk_ms.push_back(answer["result"]["first_chunk_ms"].get<double>());
  }
  if (heard_ms.size() < 2) return;
  std::printf("voice_preset_preview (processors %s): first, engine load included, %.0f ms to the first sample at the "
              "sink (first_chunk_ms %.0f); then %zu previews p50 %.0f ms, max %.0f ms (first_chunk_ms p50 %.0f)\n",
              processors.c_str(), heard_ms.front(), first_chunk_ms.front(), heard_ms.size() - 1,
              percentile({heard_ms.begin() + 1, heard_ms.end()}, 0.5), percentile({heard_ms.begin() + 1, heard_ms.end()}, 1.0),
              percentile({first_chunk_ms.begin() + 1, first_chunk_ms.end()}, 0.5));
}

}  // namespace

// Usage: voice_commands_bench [status calls, default 200] [previews, default 10]
int main(int argc, char** argv) {
  const std::optional<double> status_p99_ms = status_bench(argc > 1 ? std::max(2, std::atoi(argv[1])) : 200);
  preview_bench(argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
  qv::bench::print_at_most("voice_status through the bridge, p99", status_p99_ms, "ms", 2, 20);
  return 0;
}
