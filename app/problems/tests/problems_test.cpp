// Tests of the problem centre: kinds and severities, raise/clear sequences with their events and
// log lines, the UI payload and the `problems_list` answer, concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "problems/problem_center.hpp"
#include "qv/json/json.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::problems {
namespace problems_test {
namespace {

// Drives the problem centre with a recording sink and a clock set by hand, then checks events, log
// lines and answers as exact text. The sink stores each event as its name, a space and the
// payload's JSON, under a mutex because the concurrent test emits from several threads. Event
// payloads are compared with sorted keys, whereas list answers go through list_text and keep the
// declared key order.
class RecordingSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::string(name) + " " + json::to_text(payload));
  }
  [[nodiscard]] std::vector<std::string> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Member order matters: center is built from sink and clock, so both must be declared before it.
// The lambda holds its own shared pointer to the clock, which starts at 1000 and moves when a test
// stores a new time.
struct Fixture {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<std::atomic<std::int64_t>> clock = std::make_shared<std::atomic<std::int64_t>>(1000);
  ProblemCenter center{sink, [clock = clock] { return clock->load(); }};
};

// Goes through json::write, so keys come out as kind, severity, since_ms, detail, unlike the
// sorted keys of the recorded events.
std::string list_text(const ProblemCenter& center) { return json::to_text(json::write(problems_list(center))); }

TEST(ProblemKinds, EveryKindHasItsWireNameSeverityAndLogName) {
  struct Case {
    ProblemKind kind;
    std::string_view wire;
    Severity severity;
    std::string_view variant;
  };
  // One row per enumerator, written out by hand so that a change in the switches or the JSON table
  // shows up as a mismatch. A new kind needs its own row here, since the loop covers just what is
  // listed.
  const Case cases[] = {
      {ProblemKind::ApiUnreachable, "api_unreachable", Severity::Warning, "ApiUnreachable"},
      {ProblemKind::SessionExpired, "session_expired", Severity::Error, "SessionExpired"},
      {ProblemKind::EmailNotVerified, "email_not_verified", Severity::Warning, "EmailNotVerified"},
      {ProblemKind::KeyringUnavailable, "keyring_unavailable", Severity::Warning, "KeyringUnavailable"},
      {ProblemKind::StorageError, "storage_error", Severity::Error, "StorageError"},
      {ProblemKind::LocalPortInUse, "local_port_in_use", Severity::Warning, "LocalPortInUse"},
      {ProblemKind::ChromeNotFound, "chrome_not_found", Severity::Warning, "ChromeNotFound"},
      {ProblemKind::UnsupportedOs, "unsupported_os", Severity::Error, "UnsupportedOs"},
      {ProblemKind::SyncBatchRejected, "sync_batch_rejected", Severity::Warning, "SyncBatchRejected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire_name(c.kind), c.wire);
    EXPECT_EQ(severity_of(c.kind), c.severity) << c.wire;
    EXPECT_EQ(variant_name(c.kind), c.variant);
    // Ties wire_name to the JSON writer: a kind must serialise to the same text in quotes, such as
    // "storage_error".
    EXPECT_EQ(json::to_text(json::write(c.kind)), std::string("\"").append(c.wire).append("\""));
  }
}

// Runs each scripted sequence on a new centre and checks after every step that the event and the
// log line appear together or not at all.
TEST(ProblemCenter, RaiseAndClearSequences) {
  enum class Op { Raise, Clear };
  struct Step {
    Op op;
    ProblemKind kind;
    std::optional<std::string> detail;
    std::int64_t now_ms;
    // The "problems:changed" payload this step emits; empty when it must emit nothing.
    std::string event;
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  using K = ProblemKind;
  // The since_ms values show when an entry is kept or made anew. In the third case api_unreachable
  // is raised at 1000, and the new detail at 3000 leaves both its time and its first place alone.
  // Cleared at 4000 and raised again at 6000, it returns behind session_expired with since_ms
  // 6000.
  const Case cases[] = {
      {"storage error without detail",
       {{Op::Raise, K::StorageError, std::nullopt, 1000,
         R"({"problems":[{"detail":null,"kind":"storage_error","severity":"error","since_ms":1000}]})"}}},
      {"same detail again changes nothing; another detail keeps since_ms",
       {{Op::Raise, K::LocalPortInUse, "3000", 1000,
         R"({"problems":[{"detail":"3000","kind":"local_port_in_use","severity":"warning","since_ms":1000}]})"},
        {Op::Raise, K::LocalPortInUse, "3000", 2000, ""},
        {Op::Raise, K::LocalPortInUse, "3001", 3000,
         R"({"problems":[{"detail":"3001","kind":"local_port_in_use","severity":"warning","since_ms":1000}]})"},
        {Op::Raise, K::LocalPortInUse, std::nullopt, 4000,
         R"({"problems":[{"detail":null,"kind":"local_port_in_use","severity":"warning","since_ms":1000}]})"},
        {Op::Raise, K::LocalPortInUse, std::nullopt, 5000, ""}}},
      {"first-raised order; clearing one leaves the other",
       {{Op::Raise, K::ApiUnreachable, std::nullopt, 1000,
         R"({"problems":[{"detail":null,"kind":"api_unreachable","severity":"warning","since_ms":1000}]})"},
        {Op::Raise, K::SessionExpired, std::nullopt, 2000,
         R"({"problems":[{"detail":null,"kind":"api_unreachable","severity":"warning","since_ms":1000},)"
         R"({"detail":null,"kind":"session_expired","severity":"error","since_ms":2000}]})"},
        {Op::Raise, K::ApiUnreachable, "otra", 3000,
         R"({"problems":[{"detail":"otra","kind":"api_unreachable","severity":"warning","since_ms":1000},)"
         R"({"detail":null,"kind":"session_expired","severity":"error","since_ms":2000}]})"},
        {Op::Clear, K::ApiUnreachable, std::nullopt, 4000,
         R"({"problems":[{"detail":null,"kind":"session_expired","severity":"error","since_ms":2000}]})"},
        {Op::Clear, K::ApiUnreachable, std::nullopt, 5000, ""},
        {Op::Raise, K::ApiUnreachable, std::nullopt, 6000,
         R"({"problems":[{"detail":null,"kind":"session_expired","severity":"error","since_ms":2000},)"
         R"({"detail":null,"kind":"api_unreachable","severity":"warning","since_ms":6000}]})"},
        {Op::Clear, K::SessionExpired, std::nullopt, 7000,
         R"({"problems":[{"detail":null,"kind":"api_unreachable","severity":"warning","since_ms":6000}]})"}}},
      {"clearing an inactive kind", {{Op::Clear, K::UnsupportedOs, std::nullopt, 1000, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop so that no problem, event or clock value carries over from the case
    // before.
    Fixture f;
    log::ScopedCapture capture;
    std::size_t expected_events = 0;
    for (const Step& step : c.steps) {
      // Set before the step, because raise reads the clock when it adds an entry.
      f.clock->store(step.now_ms);
      // Log counts are taken before the step, so the check below measures what this step alone
      // added.
      const std::size_t raised_before = capture.count("problems.raised");
      const std::size_t cleared_before = capture.count("problems.cleared");
      if (step.op == Op::Raise) {
        f.center.raise(step.kind, step.detail);
      } else {
        f.center.clear(step.kind);
      }
      const std::vector<std::string> events = f.sink->events();
      const bool emits = !step.event.empty();
      if (emits) ++expected_events;
      // The total is compared, not just the last event, so an unwanted event from a silent step is
      // caught. The assertion ends the test on a mismatch, which also keeps back() below from
      // running on an empty list.
      ASSERT_EQ(events.size(), expected_events) << "at " << step.now_ms;
      if (emits) {
        EXPECT_EQ(events.back(), "problems:changed " + step.event);
      }

      const std::string_view key = step.op == Op::Raise ? "problems.raised" : "problems.cleared";
      const std::size_t before = step.op == Op::Raise ? raised_before : cleared_before;
      const std::vector<log::CapturedEvent> logged = capture.sink().events_with_key(key);
      // A step that emits must add exactly one line under its key, and a silent one must add none.
      ASSERT_EQ(logged.size(), before + (emits ? 1 : 0)) << "at " << step.now_ms;
      if (emits) {
        EXPECT_EQ(logged.back().level, step.op == Op::Raise ? log::Level::Warn : log::Level::Info);
        EXPECT_EQ(logged.back().text("kind"), variant_name(step.kind));
      }
    }
  }
}

TEST(ProblemCenter, ProblemsListAnswersInDeclarationOrder) {
  log::ScopedCapture capture;
  Fixture f;
  EXPECT_EQ(list_text(f.center), R"({"problems":[]})");
  f.center.raise(ProblemKind::ChromeNotFound);
  // Moves the clock between the raises so the two entries differ: the first keeps 1000 and the
  // second gets 2500.
  f.clock->store(2500);
  f.center.raise(ProblemKind::KeyringUnavailable, "secret service caído");
  EXPECT_EQ(list_text(f.center),
            R"({"problems":[{"kind":"chrome_not_found","severity":"warning","since_ms":1000,"detail":null},)"
            R"({"kind":"keyring_unavailable","severity":"warning","since_ms":2500,"detail":"secret service caído"}]})");
  const std::vector<Problem> snapshot = f.center.snapshot();
  // Must stop the test on a wrong size, as the next line indexes the first element.
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0], (Problem{ProblemKind::ChromeNotFound, Severity::Warning, 1000, std::nullopt}));
}

// Gives each kind its own thread, so a kind's raises and clears run in a fixed sequence while the
// kinds interleave freely. That makes the event total exact even though the order between kinds is
// not.
TEST(ProblemCenter, ConcurrentRaisersKeepOneEntryPerKindAndEmitEveryChangeInOrder) {
  log::ScopedCapture capture;
  Fixture f;
  constexpr int kRounds = 200;
  const ProblemKind kinds[] = {ProblemKind::ApiUnreachable,   ProblemKind::SessionExpired,
                               ProblemKind::EmailNotVerified, ProblemKind::KeyringUnavailable,
                               ProblemKind::LocalPortInUse,   ProblemKind::ChromeNotFound};
  {
    // The jthread destructors join at the end of this block, so the checks after it see the
    // finished state.
    std::vector<std::jthread> threads;
    for (const ProblemKind kind : kinds) {
      threads.emplace_back([&f, kind] {
        for (int i = 0; i < kRounds; ++i) {
          f.center.raise(kind);
          f.center.raise(kind);  // a duplicate: no event
          f.center.clear(kind);
        }
        // Leaves the kind active after its last clear, so the final list must hold all six.
        f.center.raise(kind, "final");
      });
    }
  }
  const std::vector<std::string> events = f.sink->events();
  // Each round emits twice, for the first raise and the clear, and the final raise adds one: 6 *
  // (2 * 200 + 1) = 2406 events.
  EXPECT_EQ(events.size(), std::size(kinds) * (2 * kRounds + 1));
  // Events leave in the order their lists were taken: the UI ends on the current list.
  EXPECT_EQ(events.back(), "problems:changed " + json::to_text(json::to_value(problems_list(f.center)).value()));
  const std::vector<Problem> left = f.center.snapshot();
  ASSERT_EQ(left.size(), std::size(kinds));
  for (const ProblemKind kind : kinds) {
    // Together with the size check, one entry for each kind rules out both duplicates and strays.
    EXPECT_EQ(std::ranges::count(left, kind, &Problem::kind), 1) << wire_name(kind);
  }
}

}  // namespace
}  // namespace problems_test
}  // namespace qv::app::problems
