// tests/e2e/read_aloud_run.cpp - the read-aloud run: stand-ins, the agent, the steps over its bridge.
#include "tests/e2e/read_aloud_run.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/fake_live.hpp"
#include "qv/testing/pulse_daemon.hpp"
#include "qv/testing/webcast_encoder.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/cloud_answers.hpp"
#include "tests/e2e/monitor_recording.hpp"

namespace qv::app::main::e2e {
namespace {

namespace fs = std::filesystem;
namespace webcast = qv::testing::webcast;
using nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using Step = std::expected<void, std::string>;

const fs::path kTaskset = "/usr/bin/taskset";
// The same room twice, as text for the live's set-up and as a number for the frames; the two must
// stay equal. The 19 digits still fit a signed 64-bit integer.
constexpr const char* kRoom = "7350000000000000001";
constexpr std::int64_t kRoomNumber = 7350000000000000001;
constexpr unsigned kRateHz = 48000;
// In 16-bit samples the border lies between 32 (0.00098, silent) and 33 (0.00101, heard).
constexpr float kAudible = 0.001F;  // about -60 dBFS; the null sink's silence is exact zeros
constexpr milliseconds kStepWait{60'000};
constexpr milliseconds kHeardWait{15'000};
// Must be shorter than kHeardWait and kStepWait, or the waits for silence would run out before the
// stretch could be filled.
constexpr milliseconds kQuiet{300};

// `spoken` finds a comment's events by looking for its text inside theirs, so no entry may be
// contained in another. The list's length is also the most comments a run can ask for, and the
// refusal in `run_read_aloud` names that number.
const std::vector<std::string> kComments = {
    "hola a todos desde Madrid",      "qué buen directo hoy",         "saludos desde Buenos Aires",
    "me encanta esta canción",        "cuándo es el próximo live",    "vamos que se puede",
    "buenas noches a todos",          "primera vez que te veo",       "qué juego es este",
    "te sigo desde hace un año",      "un saludo para mi hermana",    "esto está genial",
    "desde México con cariño",        "cuántos seguidores tienes ya", "me hiciste reír mucho",
    "mañana vuelves a hacer directo", "feliz cumpleaños atrasado",    "qué tal el fin de semana",
    "llegué tarde pero llegué",       "gracias por leer mi mensaje",
};

// Needs `n` below the size of kComments. Each comment has a message id and a viewer of its own:
// comment 0 is message 1000 from viewer 100, "Fan 0", and comment 19 is message 1019 from viewer
// 119. The opening frame uses message 1, so the ids never meet.
std::string comment_frame(std::size_t n) {
  const auto id = static_cast<std::int64_t>(n);
  const webcast::UserFields viewer{
      .id = 100 + id, .nickname = "Fan " + std::to_string(n), .username = "fan" + std::to_string(n)};
  return webcast::msg_frame({{"WebcastChatMessage",
                              webcast::chat_message({.base = {.message_id = 1000 + id, .room_id = kRoomNumber},
                                                     .user = viewer,
                                                     .content = kComments[n]})}});
}

// Every log line of the agent's holding `part`.
std::vector<std::string> log_lines(const AgentHome& home, const std::string& part) {
  std::vector<std::string> found;
  std::error_code error;
  // With the error code, a log folder that does not exist yet gives an empty loop instead of an
  // exception, which lets `reader_on` poll for a line before it is there.
  for (const auto& entry : fs::directory_iterator(home.root() / "data" / "Quorvane" / "logs", error)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
  }
  return found;
}

// Looks again every 50 ms: logs and answers that change with the agent's own tasks.
bool poll_until(const std::function<bool()>& check, milliseconds deadline) {
  // The check runs before the clock is looked at, so it is tried at least once even with a zero
  // deadline. A check under way is not interrupted, so a slow one can run past the deadline.
  const Clock::time_point end = Clock::now() + deadline;
  while (!check()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

// Turns a refused command into a step failure that carries the whole reply, so the test's message
// shows the agent's own error.
Step ok_or(const json& reply, const std::string& what) {
  if (reply["ok"] == true) return {};
  return std::unexpected(what + ": " + reply.dump());
}

Step sign_in(BridgeSocket& page, const qv::testing::FakeCloud& cloud) {
  const json login = page.invoke("auth_login", {{"email", "ana@example.com"}, {"password", "Secret 1"}});
  if (auto ok = ok_or(login, "auth_login"); !ok) return ok;
  // Searches one copy of the request list per call, so both iterators belong to the same list
  // while the cloud goes on taking requests.
  const auto asked = [&cloud](const std::string& path) {
    const auto seen = cloud.requests();
    return std::any_of(seen.begin(), seen.end(), [&](const auto& request) { return request.path() == path; });
  };
  if (!poll_until([&] { return asked("/v1/flags/me") && asked("/v1/voice/catalog"); }, kStepWait)) {
    return std::unexpected("after the login the agent never asked for its flags and the voice catalogue");
  }
  // A request seen at the cloud does not mean its answer is in use yet. `observe` asks for
  // observer mode later, so this waits until the agent itself reports it as allowed.
  if (!poll_until([&] { return page.invoke("capture_status")["result"]["observerAllowed"] == true; }, kStepWait)) {
    return std::unexpected("the flags never allowed observer mode");
  }
  return {};
}

Step download(BridgeSocket& page, ReadAloudRun& run) {
  // Declared outside the check so that the last status polled can be shown when the wait runs out.
  json models;
  const bool remote = poll_until(
      [&] {
        models = page.invoke("voice_models_status");
        return models["result"]["catalog"]["origin"] == "remote";
      },
      kStepWait);
  if (!remote) return std::unexpected("the fetched catalogue never came in force: " + models.dump());
  // Progress events keep the bridge talking while the pack downloads.
  const json downloaded = page.reply_to(page.send_invoke("voice_language_download", {{"lang", "es"}}));
  if (auto ok = ok_or(downloaded, "voice_language_download"); !ok) return ok;
  // The command's "ok" is not enough: the result must also say the language is ready before the
  // reader is turned on.
  if (downloaded["result"]["state"] != "ready") return std::unexpected("the pack is not ready: " + downloaded.dump());
  // The test compares this with the pack's total size, so it is taken from the agent's answer and
  // not from the pack.
  run.download_bytes = downloaded["result"]["download_bytes"].get<std::uint64_t>();
  return {};
}

Step reader_on(BridgeSocket& page, const AgentHome& home, ReadAloudRun& run) {
  const json set = page.invoke("voice_reader_set", {{"settings", {{"reader", {{"enabled", true}, {"detect_lang", false}}}}}});
  if (auto ok = ok_or(set, "voice_reader_set"); !ok) return ok;
  if (set["result"]["reader"]["enabled"] != true) return std::unexpected("the reader stayed off: " + set.dump());
  // The reply to the setting does not show that the engine is loaded; the log line does. Going on
  // without it could put the loading time into the first comment's latency.
  if (!poll_until([&] { return !log_lines(home, "voice.preheat.done").empty(); }, kStepWait)) {
    return std::unexpected("the reader's engine never loaded");
  }
  // Kept as JSON text: a plan that is a string keeps its quotes, and a missing one reads "null".
  run.engine_plan = page.invoke("voice_status")["result"]["plan"].dump();
  return {};
}

Step observe(BridgeSocket& page, qv::testing::FakeLive& site) {
  if (auto ok = ok_or(page.invoke("capture_start", {{"req", {{"mode", "observer"}, {"uniqueId", "rosa"}}}}), "capture_start");
      !ok) {
    return ok;
  }
  json status;
  const bool streaming = poll_until(
      [&] {
        status = page.invoke("capture_status");
        return status["result"]["state"] == "streaming";
      },
      kStepWait);
  if (!streaming) return std::unexpected("the capture never streamed: " + status.dump());
  // The streaming state comes from the agent, the open socket from the site. Both are needed,
  // because `read_comments` expects each pushed frame to reach one socket.
  if (!site.wait_for_webcast_sockets(1, kStepWait)) return std::unexpected("the live's page never opened its socket");
  return {};
}

// Reads "voice://speaking" events until the end (or failure) of the utterance of `text`.
Step spoken(BridgeSocket& page, const std::string& text, ReadAloudRun& run) {
  // The bound makes a flow of events about other texts end in a failure instead of a loop without
  // end. Skipped events count towards the 200 too.
  for (int events = 0; events < 200; ++events) {
    const json event = page.next_event("voice://speaking");
    // Looks for the comment inside the event's text, so words read around it do not matter; events
    // of other utterances are passed over.
    if (event["payload"]["text"].get<std::string>().find(text) == std::string::npos) continue;
    // Noted before it is judged, so a complete run holds "start" and "end" in turn, which the test
    // checks by even and odd places: 20 comments give 40 phases.
    run.phases.push_back(event["payload"]["phase"].get<std::string>());
    if (run.phases.back() == "end") {
      run.first_chunk_ms.push_back(event["payload"]["stats"]["first_chunk_ms"].get<double>());
      return {};
    }
    // After "end" is dealt with, "start" is the one phase that lets the loop go on; any other is
    // reported as a comment that was not read.
    if (run.phases.back() != "start") return std::unexpected("\"" + text + "\" was not read: " + event.dump());
  }
  return std::unexpected("\"" + text + "\" never ended");
}

Step read_comments(BridgeSocket& page, qv::testing::FakeLive& site, const MonitorRecording& recording,
                   std::size_t count, ReadAloudRun& run) {
  // Each measurement takes the first loud sample after its mark as the new comment, which holds
  // only if the sink is silent when the mark is made.
  if (!recording.wait_silent_tail(kQuiet, kAudible, kStepWait)) return std::unexpected("the sink never fell silent");
  for (std::size_t n = 0; n < count; ++n) {
    // Marked right before the push, so the latency includes the push itself: a mark at 1000 ms and
    // a first loud sample played at 1250 ms give 250 ms.
    const MonitorRecording::Mark before = recording.mark();
    // Exactly one socket must take the frame; with none the comment could never be heard, and the
    // wait below would only hide the cause.
    if (site.push_frame(comment_frame(n)) != 1) return std::unexpected("no webcast socket took comment " + std::to_string(n));
    const auto heard = recording.first_loud_after(before, kAudible, kHeardWait);
    if (!heard) return std::unexpected("comment " + std::to_string(n) + " was never heard at the sink");
    run.latencies_ms.push_back(std::chrono::duration<double, std::milli>(*heard - before.at).count());
    // The latency is already taken from the recording here; the events only confirm that this
    // comment was the one read, and to its end.
    if (auto ended = spoken(page, kComments[n], run); !ended) return ended;
    // The "end" event does not prove that the sink has played everything. Without this wait, the
    // rest of this comment could be found after the next mark and give the next comment a far too
    // short latency.
    if (!recording.wait_silent_tail(kQuiet, kAudible, kHeardWait)) {
      return std::unexpected("the sink kept sounding after comment " + std::to_string(n));
    }
  }
  return {};
}

// The order matters: the login brings the flags and the catalogue, the download needs the
// catalogue, the reader needs the pack, and it must be on before the live's comments arrive. The
// first failure ends the steps and is returned, leaving the caller to close the agent.
Step steps(BridgeSocket& page, qv::testing::FakeCloud& cloud, qv::testing::FakeLive& site, const AgentHome& home,
           const MonitorRecording& recording, std::size_t count, ReadAloudRun& run) {
  if (auto ok = sign_in(page, cloud); !ok) return ok;
  if (auto ok = download(page, run); !ok) return ok;
  if (auto ok = reader_on(page, home, run); !ok) return ok;
  if (auto ok = observe(page, site); !ok) return ok;
  return read_comments(page, site, recording, count, run);
}

}  // namespace

// Gives a list in the form `taskset -c` takes, from the processors this thread may use: with 2, 3,
// 8 and 9 allowed, it is "3,8,9". Numbers outside that set could be refused in a restricted
// container.
std::string last_three_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> allowed;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) allowed.push_back(cpu);
    }
  }
  // Also taken when the affinity could not be read, since the list is then empty.
  if (allowed.size() < 3) return "0-2";
  const auto last = allowed.end();
  return std::to_string(*(last - 3)) + "," + std::to_string(*(last - 2)) + "," + std::to_string(*(last - 1));
}

// Takes a copy, so sorting leaves the caller's latencies in the order of the comments. {3, 1, 2}
// gives 2, {4, 1, 3, 2} gives 2.5, and an empty list gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

std::expected<ReadAloudRun, std::string> run_read_aloud(const qv::testing::SpeechPack& pack, const ReadAloudOptions& options) {
  // Checked before anything starts, because the comments are later picked by index without a
  // check.
  if (options.comments > kComments.size()) return std::unexpected(std::string("at most 20 comments"));
  qv::testing::FakeCloud cloud;
  cloud.on("POST", "/v1/auth/login").reply(200, login_body());
  cloud.on("GET", "/v1/flags/me").reply(200, R"({"flags":{"observer_mode":true}})");
  cloud.on("POST", "/v1/auth/logout").reply(204);
  pack.serve(cloud);
  qv::testing::FakeLive site;
  // The room must be the one the frames carry, and the name the one `observe` captures.
  site.set_live("rosa", "7001", kRoom);
  // The capture streams once the live's first frame arrives: a viewer count, which the reader skips.
  site.set_opening_frames({webcast::msg_frame(
      {{"WebcastRoomUserSeqMessage", webcast::viewers_message({.base = {.message_id = 1, .room_id = kRoomNumber}, .total = 12})}})});
  qv::testing::PulseDaemon daemon;
  if (!daemon.ready()) return std::unexpected(std::string("the PulseAudio daemon did not start"));
  // The path and the rate must match what parec is told on the next line: the rate turns sample
  // counts into time, so a different one would shift each latency. The file need not exist yet.
  const MonitorRecording recording(daemon.folder() / "monitor.raw", kRateHz);
  qv::testing::ChildProcess parec = daemon.record("qvtest.monitor", kRateHz, daemon.folder() / "monitor.raw");

  AgentHome home("qv-read-aloud");
  std::map<std::string, std::string> env = home.env(cloud.base_url());
  env["QV_TIKTOK_BASE_URL"] = site.base_url();
  env["QV_VOICE_MODELS_BASE_URL"] = cloud.base_url();
  env["PULSE_SERVER"] = daemon.server();
  env["DBUS_SESSION_BUS_ADDRESS"] = home.no_session_bus();
  AgentProcess agent =
      AgentProcess::start(kTaskset, {"-c", options.processors, options.agent.string(), "--minimized"}, env);
  if (!wait_for_file(home.bridge_file(), kStepWait)) return std::unexpected(std::string("the agent never opened its test bridge"));

  ReadAloudRun run;
  Step outcome;
  try {
    BridgeSocket page(home.bridge_file());
    // A failed step stays the outcome whatever the quit answers; a refused quit counts only when
    // all steps passed.
    outcome = steps(page, cloud, site, home, recording, options.comments, run);
    // Also after a failed step: the agent closes its Chromium, which killing the agent would leave.
    if (auto quit = ok_or(page.invoke("app_quit_now"), "app_quit_now"); outcome && !quit) outcome = quit;
  } catch (const std::runtime_error& error) {
    outcome = std::unexpected(std::string("the bridge: ") + error.what());
  }
  // Waited for after failed steps too, and before parec stops, so the recording covers the agent's
  // whole life.
  run.exit_code = agent.wait_exit(milliseconds(30'000));
  parec.stop();
  // A failure drops the partly filled run. The exit code is not judged here; it goes to the caller
  // with the run.
  if (!outcome) return std::unexpected(outcome.error());
  return run;
}

}  // namespace qv::app::main::e2e
