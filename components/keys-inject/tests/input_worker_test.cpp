// Tests of the input worker on a stepping clock: skips, pacing, cancels, failures and releases.
#include "qv/keys_inject/input_worker.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "qv/keys_inject/recording_backend.hpp"

namespace qv::keys_inject {
namespace input_worker_test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Sleeping moves time forward at once; `on_sleep` runs after each sleep, as another thread would.
class SteppingClock final : public WorkerClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleep_for(std::chrono::nanoseconds duration) override {
    longest_sleep = std::max(longest_sleep, duration);
    now_ += duration;
    if (on_sleep) {
      on_sleep(now_);
    }
  }
  void relax() override { now_ += 1us; }

  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 1h;
  std::chrono::nanoseconds longest_sleep{0};
  std::function<void(std::chrono::steady_clock::time_point)> on_sleep;
};

struct Report {
  std::uint64_t id;
  InputEvent event;
  Lines posted;  // everything the backend had been asked to post when the report came
};

class InputWorkerTest : public ::testing::Test {
 public:
  InputWorkerTest() : shared(std::make_unique<RecordingBackend>(log)) {}

  InputJob job(InputPlan plan, InputTarget target = {}) {
    return InputJob{++next_id, std::move(target), std::make_shared<const InputPlan>(std::move(plan)), std::nullopt,
                    shared.flush_generation.load()};
  }
  static InputPlan plan_of(const InputAction& action) { return build_input_plan(action).value(); }

 public:
  // Queues the jobs, closes the queue and runs the worker to its end on this thread.
  std::vector<Report> run(std::vector<InputJob> jobs) {
    auto [tx, rx] = async::bounded<InputJob>(16);
    for (auto& j : jobs) {
      EXPECT_EQ(tx.try_send(std::move(j)), async::TrySend::Sent);
    }
    tx.close();
    std::vector<Report> reports;
    run_input_worker(
        rx, [&](std::uint64_t id, InputEvent event) { reports.push_back({id, std::move(event), log->lines()}); },
        shared, clock);
    return reports;
  }

  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  InputShared shared;
  SteppingClock clock;
  std::uint64_t next_id = 0;
};

KeyPress press(std::vector<KeyChord> chords, std::uint32_t hold_ms = 40) { return KeyPress{std::move(chords), 1, 100, hold_ms}; }

TEST_F(InputWorkerTest, ChordPostsModifierFlagsAndEndsDoneWithEveryStepAtItsTime) {
  const auto reports = run({job(plan_of(press({{{Key::Ctrl}, Key::C}})))});
  EXPECT_EQ(log->lines(), (Lines{"key ctrl down 0x40000", "key c down 0x40000", "key c up 0x40000", "key ctrl up 0x0"}));
  ASSERT_EQ(reports.size(), 2U);
  const auto started = std::get<InputStarted>(reports[0].event).at;
  const auto done = std::get<InputDone>(reports[1].event);
  EXPECT_EQ(done.steps, 4U);
  EXPECT_GE(done.at - started, 40ms);
  EXPECT_LT(done.at - started, 40ms + 10us);
  EXPECT_LE(clock.longest_sleep, 5ms);
}

TEST_F(InputWorkerTest, UnsupportedKeyFailsTheJobAndReleasesWhatItPressed) {
  const auto reports = run({job(plan_of(press({{{Key::Ctrl}, Key::F21}})))});
  EXPECT_EQ(log->lines(), (Lines{"key ctrl down 0x40000", "key ctrl up 0x0"}));
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(std::get<InputFailed>(reports[1].event).error,
            (BackendError{BackendErrorKind::UnsupportedKey, "f21"}));
  EXPECT_EQ(std::get<InputFailed>(reports[1].event).error.code(), "INPUT_UNSUPPORTED_KEY");
  // The failure itself releases, before it is reported: the queue's close at the end would too.
  EXPECT_EQ(reports[1].posted, (Lines{"key ctrl down 0x40000", "key ctrl up 0x0"}));
  EXPECT_TRUE(shared.held.keys.empty());
}

TEST_F(InputWorkerTest, MovesAreDragsOfTheFirstHeldButtonAndRelativeMovesAddToThePointer) {
  InputPlan plan;
  plan.steps = {{0, Move{10, -5, true}},           {0, ButtonDown{MouseButton::Left}}, {0, Move{300, 400, false}},
                {0, ButtonUp{MouseButton::Left}},  {0, ButtonDown{MouseButton::Right}},
                {0, ButtonDown{MouseButton::Middle}}, {0, Move{1, 1, true}},
                {0, ButtonUp{MouseButton::Middle}}, {0, ButtonUp{MouseButton::Right}}};
  run({job(plan)});
  EXPECT_EQ(log->lines(), (Lines{"move 110,195 5", "button left down 1", "move 300,400 6", "button left up 2",
                                 "button right down 3", "button middle down 25", "move 301,401 7",
                                 "button middle up 26", "button right up 4"}));
}

TEST_F(InputWorkerTest, JobsThatMayNotRunAreSkippedWithoutPostingAnything) {
  struct Case {
    const char* name;
    std::function<void(InputWorkerTest&, InputJob&)> arrange;
    InputSkip expected;
  };
  const std::vector<Case> cases = {
      {"flushed", [](InputWorkerTest& t, InputJob&) { t.shared.flush_generation += 1; }, {SkipKind::Flushed, {}, {}}},
      {"stale", [](InputWorkerTest& t, InputJob& j) { j.deadline = t.clock.now_ - 1ms; }, {SkipKind::Stale, {}, {}}},
      {"permission", [](InputWorkerTest& t, InputJob&) { t.log->untrusted_hint = "INPUT_HINT_LINUX_XTEST"; },
       {SkipKind::Permission, "INPUT_HINT_LINUX_XTEST", {}}},
      {"wrong process",
       [](InputWorkerTest& t, InputJob& j) {
         t.log->front = FrontApp{"editor", std::nullopt, std::nullopt};
         j.target = {TargetKind::Process, "game"};
       },
       {SkipKind::Target, {}, "editor"}},
      {"no application",
       [](InputWorkerTest&, InputJob& j) { j.target = {TargetKind::Process, "game"}; },
       {SkipKind::Target, {}, std::nullopt}},
      {"elevated",
       [](InputWorkerTest& t, InputJob&) { t.log->front = FrontApp{"game", std::nullopt, true}; },
       {SkipKind::Elevated, {}, {}}},
  };
  for (const Case& c : cases) {
    InputWorkerTest& t = *this;
    t.log = std::make_shared<RecordingLog>();
    t.shared.held.backend = std::make_unique<RecordingBackend>(t.log);
    InputJob j = job(plan_of(press({{{}, Key::A}})));
    c.arrange(t, j);
    const auto reports = run({std::move(j)});
    ASSERT_EQ(reports.size(), 1U) << c.name;
    EXPECT_EQ(std::get<InputSkip>(reports[0].event), c.expected) << c.name;
    EXPECT_TRUE(log->lines().empty()) << c.name;
  }
}

TEST_F(InputWorkerTest, AnElevatedApplicationIsServedWhenThisProcessIsElevatedToo) {
  log->front = FrontApp{"game", std::nullopt, true};
  log->self_elevated = true;
  const auto reports = run({job(plan_of(press({{{}, Key::A}})))});
  EXPECT_EQ(reports.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<InputDone>(reports[1].event));
}

TEST(TargetMatches, ProcessAndTitleRules) {
  struct Case {
    TargetKind kind;
    const char* value;
    std::optional<FrontApp> app;
    bool matches;
  };
  const FrontApp game{"game", std::string("Mi Juego — Nivel 2"), std::nullopt};
  const std::vector<Case> cases = {
      {TargetKind::Any, "", std::nullopt, true},
      {TargetKind::Process, "Game.EXE", game, true},
      {TargetKind::Process, "  game  ", FrontApp{"GAME.exe", std::nullopt, std::nullopt}, true},
      {TargetKind::Process, "game.exe.exe", game, false},
      {TargetKind::Process, "gam", game, false},
      {TargetKind::Process, "game", std::nullopt, false},
      {TargetKind::Title, " JUEGO ", game, true},
      {TargetKind::Title, "", game, true},
      {TargetKind::Title, "menú", game, false},
      {TargetKind::Title, "juego", FrontApp{"game", std::nullopt, std::nullopt}, false},
  };
  for (const Case& c : cases) {
    const InputTarget target{c.kind, c.value};
    EXPECT_EQ(target_matches(target, c.app), c.matches) << target.value;
  }
}

TEST_F(InputWorkerTest, CancelDuringAHoldReleasesTheKeyAtOnceAndEndsCancelled) {
  std::optional<std::chrono::steady_clock::time_point> cancelled_at;
  const auto begin = clock.now_;
  clock.on_sleep = [&](std::chrono::steady_clock::time_point now) {
    if (!cancelled_at && now - begin >= 200ms) {
      cancelled_at = now;
      cancel_input(shared);
      EXPECT_EQ(log->lines(), (Lines{"key a down 0x0", "key a up 0x0"})) << "the cancel itself releases the key";
    }
  };
  const auto reports = run({job(plan_of(press({{{}, Key::A}}, 500)))});
  ASSERT_EQ(reports.size(), 2U);
  const auto cancelled = std::get<InputCancelled>(reports[1].event);
  EXPECT_EQ(cancelled.steps, 1U);
  EXPECT_EQ(cancelled.at, *cancelled_at) << "seen right after the sleep it happened in";
  EXPECT_EQ(log->lines(), (Lines{"key a down 0x0", "key a up 0x0"}));
}

TEST_F(InputWorkerTest, NoStepRunsAfterACancelBetweenSteps) {
  // The cancel lands while the worker spins towards c's down: the epoch check under the lock stops it.
  InputPlan plan;
  plan.steps = {{0, KeyDown{Key::Ctrl}}, {3000, KeyDown{Key::C}}};
  plan.total_us = 3000;
  clock.on_sleep = [&](std::chrono::steady_clock::time_point) {
    if (clock.longest_sleep > 1ms) {
      cancel_input(shared);
      clock.on_sleep = nullptr;
    }
  };
  const auto reports = run({job(plan)});
  EXPECT_EQ(log->lines(), (Lines{"key ctrl down 0x40000", "key ctrl up 0x0"}));
  EXPECT_EQ(std::get<InputCancelled>(reports.back().event).steps, 1U);
}

TEST_F(InputWorkerTest, WaitPlanRunsItsWholeDurationWithoutSteps) {
  const auto reports = run({job(plan_of(Wait{2000}))});
  ASSERT_EQ(reports.size(), 2U);
  const auto started = std::get<InputStarted>(reports[0].event).at;
  const auto done = std::get<InputDone>(reports[1].event);
  EXPECT_EQ(done.steps, 0U);
  EXPECT_GE(done.at - started, 2000ms);
  EXPECT_LT(done.at - started, 2000ms + 10us);
}

TEST_F(InputWorkerTest, ClosingTheQueueReleasesWhatIsStillHeld) {
  shared.held.keys = {Key::Shift, Key::A};
  shared.held.buttons = {MouseButton::Left};
  const auto reports = run({});
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(log->lines(), (Lines{"button left up 2", "key a up 0x0", "key shift up 0x0"}));
}

TEST(RecordingBackend, TypesTextInChunksOfTwentyUtf16Units) {
  auto log = std::make_shared<RecordingLog>();
  RecordingBackend backend(log);
  ASSERT_TRUE(backend.type_text(std::string(45, 'x')));
  ASSERT_TRUE(backend.type_text(""));
  EXPECT_EQ(log->lines(), (Lines{"text 20,20,5"}));
}

}  // namespace
}  // namespace input_worker_test
}  // namespace qv::keys_inject
