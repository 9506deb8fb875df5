// orchestrator_bench - latencies of the live actions engine on its real threads.
//
//   intake to action start: a profile of 100 comment rules, each speaking the viewer's nickname;
//     events are offered at 1,000 per second for 5 s and the instant fake voice link notes when
//     the orchestrator calls it (and answers Started and Finished at once); goal p99 under 2 ms.
//   timer wake error: deadlines 1 to 30 ms ahead handed to "live-timer"; the error is the time from
//     the deadline to the Wake's arrival; goal p99 under 1 ms.
//   worker step lateness: a plan of 1,000 key steps 2 ms apart run by the input worker; lateness is
//     the backend call's time minus the step's due time, over a recording backend and, when DISPLAY
//     is set (xvfb-run), over XTest; goal p99 under 1 ms on an idle machine.
// Figures are printed in microseconds: p50, p99 and the maximum; the goals as goal lines at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qv/bench/figures.hpp"
#include "qv/json/json.hpp"
#include "qv/keys_inject/input_worker.hpp"
#include "qv/keys_inject/recording_backend.hpp"
#include "qv/keys_inject/xtest_backend.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/live_actions/orchestrator_loop.hpp"

namespace {

namespace la = qv::live_actions;
namespace ki = qv::keys_inject;
using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kLive = "01890a5d-ac96-774b-bcce-b302099a8057";

// Prints the figures of `us` and answers their p99, none without samples.
std::optional<double> print(const char* name, std::vector<double> us) {
  if (us.empty()) {
    std::printf("%-44s no samples\n", name);
    return std::nullopt;
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double p) { return us[std::min(us.size() - 1, static_cast<std::size_t>(p * us.size()))]; };
  std::printf("%-44s n=%zu p50=%.1f us p99=%.1f us max=%.1f us\n", name, us.size(), at(0.5), at(0.99), us.back());
  return at(0.99);
}

double micros(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

std::shared_ptr<const la::CompiledProfile> comment_profile() {
  std::string rules;
  for (int i = 0; i < 100; ++i) {
    rules += (i == 0 ? "" : ", ");
    rules += R"({"rule_id": "rule-)" + std::to_string(1000 + i) + R"(", "name": "R", "enabled": true, "priority": )" +
             std::to_string(i % 11) + R"(, "cooldown_seconds": 0, "trigger": {"type": "comment", "match": "exact",)" +
             R"( "text": "k)" + std::to_string(i) + R"(", "case_sensitive": false},)" +
             R"( "actions": [{"action_key": "tts.say", "params": {"text": "{{nickname}}"}}]})";
  }
  const std::string document = R"({"schema": "live-profile/v1", "name": "Bench", "rules": [)" + rules +
                               R"(], "input": {"max_pending": 1000}})";
  auto compiled = la::compile_lenient(*qv::json::read_text<qv::json::Value>(document));
  if (!compiled || compiled->rules.size() != 100) std::abort();
  return std::make_shared<const la::CompiledProfile>(std::move(*compiled));
}

// Notes when each event's speech is requested and answers at once.
class InstantVoice final : public la::VoiceLink {
 public:
  InstantVoice(la::CommandSender commands, std::vector<Steady::time_point>& offered, std::vector<double>& out,
               std::mutex& mutex)
      : commands_(std::move(commands)), offered_(offered), out_(out), mutex_(mutex) {}
  void prepare_speech(std::uint64_t t, const std::string&, const std::optional<std::string>&,
                      const std::optional<std::string>&) override {
    answer(t);
  }
  void play_prepared(std::uint64_t t, la::TtsPolicy) override { answer(t); }
  void speak_now(std::uint64_t t, const std::string& text, const std::optional<std::string>&,
                 const std::optional<std::string>&, la::TtsPolicy) override {
    const auto now = Steady::now();
    {
      std::lock_guard lock(mutex_);
      out_.push_back(micros(now - offered_.at(std::stoul(text))));
    }
    answer(t);
  }
  void prepare_sound(std::uint64_t t, const std::string&, float) override { answer(t); }
  void play_sound_now(std::uint64_t t, const std::string&, la::TtsPolicy, float) override { answer(t); }
  void cancel(std::uint64_t) override {}

 private:
  void answer(std::uint64_t ticket) {
    static_cast<void>(commands_.try_send(la::command::Voice{ticket, la::VoiceStarted{}}));
    static_cast<void>(commands_.try_send(la::command::Voice{ticket, la::VoiceFinished{}}));
  }
  la::CommandSender commands_;
  std::vector<Steady::time_point>& offered_;
  std::vector<double>& out_;
  std::mutex& mutex_;
};

class NullSink final : public la::OrchestratorSink {
 public:
  void report(la::OrchestratorEvent) override {}
};

std::optional<double> intake_to_start() {
  constexpr int kEvents = 5000;
  std::vector<Steady::time_point> offered(kEvents);
  std::vector<double> latencies;
  std::mutex mutex;
  la::OrchestratorSetup setup;
  setup.backend = std::make_unique<ki::RecordingBackend>(std::make_shared<ki::RecordingLog>());
  setup.voice_source = [&](la::CommandSender tx) {
    return std::make_shared<InstantVoice>(std::move(tx), offered, latencies, mutex);
  };
  setup.sink = std::make_shared<NullSink>();
  auto handle = la::start_orchestrator(std::move(setup));
  if (!handle) std::abort();
  handle->send(la::command::SetProfile{comment_profile()});
  handle->send(la::command::LiveStarted{kLive});
  const auto begin = Steady::now() + 50ms;
  for (int i = 0; i < kEvents; ++i) {
    la::RuleEvent event;
    event.id = "tt:" + std::to_string(i);
    event.live_id = kLive;
    event.kind = la::EventKind::Comment;
    event.comment = "k" + std::to_string((i * 37) % 100);
    qv::tiktok_decoder::LiveUser user;
    user.user_id = std::to_string(i);
    user.nickname = std::to_string(i);
    event.user = user;
    std::this_thread::sleep_until(begin + std::chrono::milliseconds(i));
    offered[i] = Steady::now();
    handle->offer(std::move(event));
  }
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(mutex);
  return print("intake to action start (100 rules, 1000/s)", latencies);
}

std::optional<double> timer_wake_error() {
  auto [deadline_tx, deadline_rx] = qv::async::unbounded<la::Instant>();
  auto [command_tx, command_rx] = qv::async::unbounded<la::OrchestratorCommand>();
  std::jthread timer([rx = std::move(deadline_rx), tx = command_tx]() mutable { la::run_live_timer(rx, std::move(tx)); });
  std::mt19937 random(7);
  std::vector<double> errors;
  for (int i = 0; i < 300; ++i) {
    const auto deadline = Steady::now() + std::chrono::milliseconds(1 + random() % 30);
    static_cast<void>(deadline_tx.try_send(deadline));
    static_cast<void>(command_rx.blocking_recv());
    errors.push_back(micros(Steady::now() - deadline));
  }
  deadline_tx.close();
  return print("timer wake error (deadline to Wake)", errors);
}

// Notes the time of every key call, then hands it to the real backend.
class TimingBackend final : public ki::InputBackend {
 public:
  TimingBackend(std::unique_ptr<ki::InputBackend> inner, std::vector<Steady::time_point>& calls)
      : inner_(std::move(inner)), calls_(calls) {}
  std::expected<void, ki::BackendError> post_key(ki::Key key, bool down) override {
    calls_.push_back(Steady::now());
    return inner_->post_key(key, down);
  }
  std::expected<void, ki::BackendError> post_mouse_button(ki::MouseButton b, bool down) override {
    return inner_->post_mouse_button(b, down);
  }
  std::expected<void, ki::BackendError> post_mouse_move(std::int32_t x, std::int32_t y, bool rel) override {
    return inner_->post_mouse_move(x, y, rel);
  }
  std::expected<void, ki::BackendError> type_text(std::string_view text) override { return inner_->type_text(text); }
  std::optional<ki::FrontApp> frontmost_app() override { return std::nullopt; }
  std::expected<void, std::string> accessibility_trusted() override { return {}; }

 private:
  std::unique_ptr<ki::InputBackend> inner_;
  std::vector<Steady::time_point>& calls_;
};

std::optional<double> step_lateness(const char* name, std::unique_ptr<ki::InputBackend> backend) {
  std::vector<Steady::time_point> calls;
  ki::InputShared shared(std::make_unique<TimingBackend>(std::move(backend), calls));
  auto plan = std::make_shared<ki::InputPlan>();
  for (std::uint64_t i = 0; i < 1000; ++i) {
    plan->steps.push_back({i * 2000, i % 2 == 0 ? ki::InputStep(ki::KeyDown{ki::Key::F13}) : ki::KeyUp{ki::Key::F13}});
  }
  plan->total_us = 2000 * 1000;
  auto [tx, rx] = qv::async::bounded<ki::InputJob>(1);
  static_cast<void>(tx.try_send(ki::InputJob{1, {}, plan, std::nullopt, 0}));
  tx.close();
  Steady::time_point origin;
  ki::SystemWorkerClock clock;
  ki::run_input_worker(
      rx,
      [&](std::uint64_t, const ki::InputEvent& event) {
        if (auto* started = std::get_if<ki::InputStarted>(&event)) origin = started->at;
      },
      shared, clock);
  std::vector<double> late;
  for (std::size_t i = 0; i < calls.size() && i < plan->steps.size(); ++i) {
    late.push_back(micros(calls[i] - (origin + std::chrono::microseconds(plan->steps[i].at_us))));
  }
  return print(name, late);
}

}  // namespace

int main() {
  const std::optional<double> intake = intake_to_start();
  const std::optional<double> wake = timer_wake_error();
  const std::optional<double> recorded = step_lateness(
      "worker step lateness (recording backend)", std::make_unique<ki::RecordingBackend>(std::make_shared<ki::RecordingLog>()));
  std::optional<double> xtest;
  if (std::getenv("DISPLAY") != nullptr) {
    xtest = step_lateness("worker step lateness (XTest)", ki::new_input_backend());
  } else {
    std::printf("worker step lateness (XTest): no DISPLAY; run under xvfb-run\n");
  }
  std::printf("\n");
  qv::bench::print_at_most("intake to action start p99", intake, "us", 0, 2'000);
  qv::bench::print_at_most("timer wake error p99", wake, "us", 0, 1'000);
  qv::bench::print_at_most("worker step lateness p99, recording backend", recorded, "us", 0, 1'000);
  qv::bench::print_at_most("worker step lateness p99, XTest", xtest, "us", 0, 1'000);
  return 0;
}
