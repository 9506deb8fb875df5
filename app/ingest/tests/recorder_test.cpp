// Tests of the live recorder: how each capture message lands in the ingest tables (one group per
// case, recorded as the writer job the task runs), and the task itself on a real capture bus.
#include "ingest/services/recorder_task.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support.hpp"

namespace qv::app::ingest::testing {
namespace recorder_test {
namespace {

using tiktok_capture::CaptureEvent;
using tiktok_capture::SharedCaptureEvent;
using tiktok_decoder::EventKind;
using tiktok_decoder::LiveEvent;

// The optional is dereferenced without a check, so this text has to stay a canonical UUID. The
// cases share this one live, which is why they empty the tables between runs.
const text::Uuid kLive = *text::Uuid::parse_canonical("01900000-0000-7000-8000-00000000aa01");
// A whole minute, so offsets below 60'000 ms fall in the minute row 00:01, `kStart + 61'000` in
// 00:02 and `kStart + 125'000` in 00:03.
constexpr std::int64_t kStart = kT0 + 60'000;  // 00:01:00.000

// Takes the event by value: a start, an end or a decoded live event converts to `CaptureEvent` at
// the call and is then moved into an immutable shared object.
SharedCaptureEvent shared(CaptureEvent event) { return std::make_shared<const CaptureEvent>(std::move(event)); }

SharedCaptureEvent started() {
  return shared(tiktok_capture::LiveStarted{{"7360000000000000001", "rosa.live", kLive, kStart, false}});
}
// By default the live ends two minutes after its start, at 00:03:00.000, the `ended_at` that the
// end case expects.
SharedCaptureEvent ended(std::int64_t at_ms = kStart + 120'000) {
  return shared(tiktok_capture::LiveEnded{kLive, at_ms, tiktok_capture::EndReason::UserStop});
}

// Fills what the kinds have in common and leaves the kind's own part (comment, like, gift,
// viewers) unset, so a bare `event(EventKind::Like)` is a like without its part. The id comes from
// the time alone: two joins built with the default time carry the same id, and both are still
// expected to count. An empty `viewer` leaves the event without a user.
LiveEvent event(EventKind kind, std::int64_t at_ms = kStart + 5'000, std::string viewer = "1001") {
  LiveEvent out;
  out.id = "tt:" + std::to_string(at_ms);
  out.type = kind;
  out.ts = text::format_utc_millis(at_ms);
  out.live_id = kLive;
  out.room_id = "7360000000000000001";
  if (!viewer.empty()) {
    out.user = tiktok_decoder::LiveUser{viewer, "fan_" + viewer, "Fan", "https://cdn.example/" + viewer + ".webp", {}};
  }
  return out;
}
SharedCaptureEvent comment(std::string text, std::int64_t at_ms = kStart + 5'000) {
  LiveEvent out = event(EventKind::Comment, at_ms);
  out.comment = std::move(text);
  return shared(std::move(out));
}
// `months` is passed on as it is, including `nullopt`, so that the table case can show what the
// recorder stores for 0 and for no value.
SharedCaptureEvent subscribe(std::optional<std::uint32_t> months) {
  LiveEvent out = event(EventKind::Subscribe);
  out.subscribe = months;
  return shared(std::move(out));
}
// `change` runs after the defaults are filled in, so it can overwrite any of them, for example
// drop the user or replace `ts`. Unless it sets `ts`, the event stays at 5 s after the start.
SharedCaptureEvent with(EventKind kind, const std::function<void(LiveEvent&)>& change) {
  LiveEvent out = event(kind);
  change(out);
  return shared(std::move(out));
}

// With a `streak` the gift is one frame of a streak; with `nullopt` it is a plain gift, marked as
// not streakable.
SharedCaptureEvent gift(std::string viewer, std::optional<tiktok_decoder::LiveStreak> streak, std::uint32_t count,
                        std::int64_t at_ms) {
  LiveEvent out = event(EventKind::Gift, at_ms, std::move(viewer));
  tiktok_decoder::LiveGift g;
  g.gift_id = "5655";
  g.name = "Rose";
  g.count = count;
  g.diamonds_unit = 2;
  // Has to come before the next line, which moves `streak` away.
  g.streakable = streak.has_value();
  g.streak = std::move(streak);
  out.gift = std::move(g);
  return shared(std::move(out));
}
// `count` is what this frame adds and `total` the streak's running sum. The frames of streak "a"
// further down go 1/1, 1/2, 2/4 and 1/5.
SharedCaptureEvent frame(std::string viewer, std::string streak, std::uint32_t count, std::uint32_t total, bool ended,
                         std::int64_t at_ms) {
  return gift(std::move(viewer), tiktok_decoder::LiveStreak{std::move(streak), total, ended}, count, at_ms);
}

class Recorder : public IngestFixture {
 protected:
  // Runs `record_group` as one writer job and waits for it. The seal inputs and the time are
  // init-captures, so they are read here, when the lambda is made, and not when the job runs. A
  // null `user` stands for nobody signed in.
  GroupRecorded record(std::vector<SharedCaptureEvent> group, std::optional<std::string> user = std::string(kUser)) {
    auto recorded = run(database_->write(
        [group = std::move(group), user, inputs = SealInputs::of(*service_), now = clock_.now_ms()](db::Connection& c) {
          return record_group(c, group, user, now, inputs);
        }));
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. When the job fails
    // the test is marked as failed and goes on with an empty result.
    EXPECT_TRUE(recorded.has_value()) << recorded.error().message();
    return recorded ? *recorded : GroupRecorded{};
  }
};

TEST_F(Recorder, EachMessageLandsInTheTablesAsItsKindSays) {
  struct Case {
    const char* name;
    std::vector<SharedCaptureEvent> group;
    const char* query;  // its rows joined by ","
    const char* expected;
    // Cases that leave this out record as the signed-in user; only the first one passes `nullopt`.
    std::optional<std::string> user = std::string(kUser);
  };
  // Subscriptions with 0 months and with none are both stored as 1, while 6 stays 6. A comment
  // stamped 00:00:30, before the live began, is stored at the start, 00:01:00, and `last_event_at`
  // does not go below that either. In the case with events after the end, "after" carries a time
  // 110 s before the end and is still dropped: its place in the group decides, not its timestamp.
  const Case cases[] = {
      {"start without a session", {started(), comment("hola")},
       "SELECT (SELECT COUNT(*) FROM ingest_lives) || ' ' || (SELECT COUNT(*) FROM ingest_rows)", "0 0", std::nullopt},
      {"a comment", {started(), comment("hola")}, "SELECT kind || ' ' || comment_text FROM ingest_rows",
       "comment hola"},
      {"the test flag", {started(), with(EventKind::Comment, [](LiveEvent& e) { e.comment = "x"; e.test = true; })},
       "SELECT COUNT(*) FROM ingest_rows", "0"},
      {"an empty comment", {started(), comment("")}, "SELECT COUNT(*) FROM ingest_rows", "0"},
      {"an empty comment is not counted", {started(), comment("")},
       "SELECT COALESCE(SUM(comments), 0) FROM ingest_minutes", "0"},
      {"a comment without its user",
       {started(), with(EventKind::Comment, [](LiveEvent& e) { e.comment = "x"; e.user.reset(); })},
       "SELECT COUNT(*) FROM ingest_rows", "0"},
      {"a like without its part", {started(), shared(event(EventKind::Like))},
       "SELECT COALESCE(SUM(likes), 0) FROM ingest_minutes", "0"},
      {"a like never records its viewer",
       {started(), with(EventKind::Like, [](LiveEvent& e) { e.like = tiktok_decoder::LiveLike{15, 15}; })},
       "SELECT (SELECT SUM(likes) FROM ingest_minutes) || ' ' || (SELECT COUNT(*) FROM ingest_viewers)", "15 0"},
      {"a join counts in its minute", {started(), shared(event(EventKind::Join)), shared(event(EventKind::Join))},
       "SELECT joins FROM ingest_minutes", "2"},
      {"viewers", {started(), with(EventKind::Viewers, [](LiveEvent& e) { e.viewers = tiktok_decoder::LiveViewers{42, {}}; })},
       "SELECT viewers FROM ingest_minutes", "42"},
      {"a follow", {started(), shared(event(EventKind::Follow))},
       "SELECT interaction_type || ' ' || COALESCE(sub_months, '-') FROM ingest_rows", "follow -"},
      {"months 0, 1, 6 and none",
       {started(), subscribe(0), subscribe(1), subscribe(6), subscribe(std::nullopt)},
       "SELECT sub_months FROM ingest_rows ORDER BY seq", "1,1,6,1"},
      {"ts before the start",
       {started(), comment("early", kStart - 30'000)},
       "SELECT ts || ' ' || (SELECT last_event_at FROM ingest_lives) FROM ingest_rows",
       "2026-01-01T00:01:00.000Z 2026-01-01T00:01:00.000Z"},
      {"an unreadable ts counts as the start",
       {started(), with(EventKind::Comment, [](LiveEvent& e) { e.comment = "x"; e.ts = "soon"; })},
       "SELECT ts FROM ingest_rows", "2026-01-01T00:01:00.000Z"},
      {"an end followed by more events of the live",
       {started(), comment("before"), ended(), comment("after", kStart + 10'000)},
       "SELECT comment_text FROM ingest_rows", "before"},
      {"the end is recorded with its reason",
       {started(), comment("before"), ended()},
       "SELECT end_reason || ' ' || ended_at || ' ' || final_sealed FROM ingest_lives",
       "user_stop 2026-01-01T00:03:00.000Z 1"},
      {"an event of a live never started", {comment("orphan")}, "SELECT COUNT(*) FROM ingest_rows", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the same live id, so rows, counters or an ended live left by the case before
    // would change the next result.
    exec("DELETE FROM ingest_rows; DELETE FROM ingest_minutes; DELETE FROM ingest_viewers; DELETE FROM "
         "ingest_batches; DELETE FROM ingest_lives;");
    const GroupRecorded recorded = record(c.group, c.user);
    // Events that are skipped, such as an empty comment or one of a live never started, are not
    // failures.
    EXPECT_TRUE(recorded.failures.empty());
    std::string joined;
    for (const std::string& row : column(c.query)) joined += (joined.empty() ? "" : ",") + row;
    EXPECT_EQ(joined, c.expected);
  }
  // The log capture is not reset between cases, so this is the total of the whole table. Only the
  // first case has no user, and its comment, which follows the refused start, adds no second
  // entry.
  EXPECT_EQ(capture_.count("ingest.record.no_session"), 1u) << "once, for the start";
}

// A group recorded in one job leaves every ingest table as its events recorded one job each do:
// streaks that grow, close, end at once and go on after their end, viewers whose names change,
// counters of a minute sealed before, a game session; and, with a failing event among them, the
// group that is recorded again event by event.
TEST_F(Recorder, AGroupLeavesTheTablesAsItsEventsRecordedOneByOne) {
  const std::string live = kLive.to_string();
  // Run before each recording so that both start from the same state. The minute 00:03 already
  // belongs to a batch when the events at `s + 125'000` and `s + 126'000` reach it. The game
  // session covers 00:01:30 to 00:02:10, so events from `s + 30'000` to `s + 70'000` fall inside
  // it and earlier or later ones do not.
  const std::string setup =
      "DELETE FROM ingest_rows; DELETE FROM ingest_minutes; DELETE FROM ingest_viewers; DELETE FROM ingest_lives; "
      "DELETE FROM ingest_session_marks; DELETE FROM game_sessions; DELETE FROM lives; "
      "INSERT INTO ingest_minutes (live_id, minute_ts, likes, batch_id) VALUES ('" + live +
      "', '2026-01-01T00:03:00.000Z', 3, 'sealed'); "
      "INSERT INTO lives (live_id, room_id, unique_id, observer, started_at) VALUES ('" + live +
      "', '1', 'u', 0, '2026-01-01T00:01:00.000Z'); "
      "INSERT INTO game_sessions (game_session_id, live_id, game_id, platform, started_at, ended_at) VALUES "
      "('01900000-0000-7000-8000-0000000000b1', '" + live +
      "', '01900000-0000-7000-8000-0000000000c1', 'roblox', '2026-01-01T00:01:30.000Z', '2026-01-01T00:02:10.000Z');";
  // In SQLite `||` with a NULL operand gives NULL, which would blank the whole line, so nullable
  // columns go through `quote()`, which writes NULL as text. `row_id`, `seq` and `next_seq` are
  // compared as well: the numbering has to match, not just the contents. The ORDER BY clauses keep
  // the line order the same in both dumps.
  const std::vector<std::string> dumps{
      "SELECT live_id || ' ' || next_seq || ' ' || quote(last_event_at) FROM ingest_lives",
      "SELECT row_id || ' ' || seq || ' ' || kind || ' ' || ts || ' ' || viewer_id || ' ' || quote(game_session_id) "
      "|| ' ' || quote(gift_count) || ' ' || quote(diamonds_unit) || ' ' || quote(streak_id) || ' ' || streak_open "
      "|| ' ' || quote(last_frame_at_ms) || ' ' || quote(comment_text) || ' ' || quote(interaction_type) "
      "FROM ingest_rows ORDER BY row_id",
      "SELECT minute_ts || ' ' || quote(viewers) || ' ' || likes || ' ' || joins || ' ' || comments || ' ' || gifts "
      "|| ' ' || diamonds || ' ' || open_streaks || ' ' || quote(batch_id) FROM ingest_minutes ORDER BY minute_ts",
      "SELECT viewer_id || ' ' || unique_id || ' ' || nickname || ' ' || quote(avatar_url) FROM ingest_viewers "
      "ORDER BY viewer_id",
      "SELECT game_session_id || ' ' || quote(ended_at) FROM ingest_session_marks ORDER BY game_session_id"};
  const auto dump = [&] {
    std::vector<std::string> all;
    for (const std::string& query : dumps) {
      // The loop keeps the temporary vector returned by `column` alive, so its strings can be
      // moved out.
      for (std::string& row : column(query)) all.push_back(std::move(row));
    }
    return all;
  };
  const std::int64_t s = kStart;
  // Times are not in order on purpose of coverage: "renamed" keeps the default `s + 5'000` after a
  // frame at `s + 62'000`, and "again" goes back to `s + 2'000` after the late events. Streak "b"
  // ends with its first frame and then receives another one.
  const std::vector<SharedCaptureEvent> events{
      comment("hola", s + 1'000), frame("1001", "a", 1, 1, false, s + 2'000), shared(event(EventKind::Join, s + 2'500)),
      frame("1001", "a", 1, 2, false, s + 3'000), frame("1002", "b", 3, 3, true, s + 4'000),
      with(EventKind::Like,
           [&](LiveEvent& e) {
             e.like = tiktok_decoder::LiveLike{7, 7};
             e.ts = text::format_utc_millis(s + 4'500);
           }),
      frame("1001", "a", 2, 4, false, s + 61'000), frame("1002", "b", 1, 4, false, s + 62'000),
      with(EventKind::Comment, [&](LiveEvent& e) { e.comment = "renamed"; e.user->nickname = "Fan Two"; }),
      frame("1001", "a", 1, 5, true, s + 63'000), gift("1003", std::nullopt, 2, s + 64'000),
      frame("1003", "c", 1, 1, false, s + 65'000), shared(event(EventKind::Follow, s + 66'000)),
      with(EventKind::Viewers,
           [&](LiveEvent& e) {
             e.viewers = tiktok_decoder::LiveViewers{42, {}};
             e.ts = text::format_utc_millis(s + 67'000);
           }),
      comment("late", s + 125'000), shared(event(EventKind::Join, s + 126'000)), comment("again", s + 2'000)};
  // `setup` does not drop the trigger, so it exists in both passes. It has no effect in the first,
  // where no comment says "boom".
  exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON ingest_rows WHEN NEW.comment_text = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "with a failing event" : "every event recorded");
    std::vector<SharedCaptureEvent> group{started()};
    group.insert(group.end(), events.begin(), events.end());
    // Index 0 is the start, so index 8 lies between the frame at `s + 61'000` and the one at `s +
    // 62'000`, in time order. By then the group has open streaks and counters that the failure
    // must not disturb.
    if (failing) group.insert(group.begin() + 8, comment("boom", s + 61'500));

    exec(setup);
    const GroupRecorded at_once = record(group);
    EXPECT_EQ(at_once.failures.size(), failing ? 1u : 0u);
    const std::vector<std::string> grouped = dump();

    exec(setup);
    std::size_t failures = 0;
    // One writer job for each event, the reference that the grouped result is compared with.
    for (const SharedCaptureEvent& e : group) failures += record({e}).failures.size();
    EXPECT_EQ(failures, at_once.failures.size());
    EXPECT_EQ(grouped, dump());
    // Guards against two dumps that are equal because both lack something. Of the 10 rows, four
    // are comments, one the follow and one the plain gift, which leaves four for the streaks; the
    // refused "boom" adds none.
    EXPECT_EQ(grouped.size(), 18u) << "a live, 10 rows, 3 minutes, 3 viewers and a mark";
  }
}

TEST_F(Recorder, AnEndSealsTheFinalBatchAndCountsIt) {
  const GroupRecorded recorded = record({started(), comment("hola"), ended()});
  EXPECT_EQ(recorded.sealed, 1u);
  EXPECT_EQ(one("SELECT status || ' ' || final || ' ' || user_id FROM ingest_batches"), "pending 1 user-1");
  // The comment is younger than any seal interval, yet the end has put it in the batch: no row is
  // left waiting.
  EXPECT_EQ(one("SELECT COUNT(*) FROM ingest_rows WHERE batch_id IS NULL"), "0");
}

TEST_F(Recorder, AFailingEventIsRolledBackAloneAndTheRestOfItsGroupStays) {
  exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON ingest_rows WHEN NEW.comment_text = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  const GroupRecorded recorded = record({started(), comment("one"), comment("boom"), comment("two"), ended()});
  // ASSERT, because the next lines index `failures[0]`.
  ASSERT_EQ(recorded.failures.size(), 1u);
  EXPECT_EQ(recorded.failures[0].kind, "comment");
  EXPECT_NE(recorded.failures[0].error.find("boom refused"), std::string::npos) << recorded.failures[0].error;
  EXPECT_EQ(column("SELECT comment_text FROM ingest_rows ORDER BY seq"), (std::vector<std::string>{"one", "two"}));
  // The minute's counter and the row are undone together: three comments arrived and two are
  // counted.
  EXPECT_EQ(one("SELECT comments FROM ingest_minutes"), "2") << "the failed comment's count went with it";
  EXPECT_EQ(recorded.sealed, 1u) << "the live's start and end are kept";
}

TEST_F(Recorder, TheTaskRecordsWhatTheBusCarriesAndReportsFailures) {
  exec("CREATE TRIGGER refuse_boom BEFORE INSERT ON ingest_rows WHEN NEW.comment_text = 'boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  tiktok_capture::CaptureBus bus(16);
  service_->bus = bus;
  // Subscribing before the task is spawned means that the receiver exists before the first
  // publish, whenever the task gets to run.
  auto receiver = run(bus.subscribe());
  service_->spawn(run_recorder(service_, std::move(receiver)), "recorder");

  const std::vector<SharedCaptureEvent> events{started(), comment("one"), comment("boom"), comment("two"), ended()};
  for (const SharedCaptureEvent& e : events) run(bus.publish(*e));
  // The task works on its own, so the test polls for two separate results: the failure's log entry
  // and then the batch that the end seals. The checks below rely on both.
  ASSERT_TRUE(eventually([&] { return capture_.count("ingest.record.failed") == 1; }));
  ASSERT_TRUE(eventually([&] { return one("SELECT COUNT(*) FROM ingest_batches") == "1"; }));

  const auto failed = capture_.sink().events_with_key("ingest.record.failed");
  EXPECT_EQ(failed[0].text("kind"), "comment");
  EXPECT_EQ(failed[0].level, log::Level::Error);
  const auto active = problems_->snapshot();
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].kind, problems::ProblemKind::StorageError);
  EXPECT_EQ(column("SELECT comment_text FROM ingest_rows ORDER BY seq"), (std::vector<std::string>{"one", "two"}));
  // Polled, because the wake may come after the batch is visible in the table. The status wake is
  // then read without waiting, so it has to be raised by that time.
  ASSERT_TRUE(eventually([&] { return select_try(signals().upload_wake).has_value(); }))
      << "a sealed final batch wakes the uploader";
  EXPECT_TRUE(select_try(signals().status_wake).has_value());
}

TEST_F(Recorder, AGroupThatFailsAsAWholeRaisesTheProblemAndTheTaskGoesOn) {
  tiktok_capture::CaptureBus bus(16);
  auto receiver = run(bus.subscribe());
  service_->spawn(run_recorder(service_, std::move(receiver)), "recorder");
  // With the writer closed the whole job fails, not one event of it, so there is no list of
  // failures to report and the error is that of the writer.
  database_->close();
  run(bus.publish(*started()));
  ASSERT_TRUE(eventually([&] { return capture_.count("ingest.record.failed") == 1; }));
  const auto failed = capture_.sink().events_with_key("ingest.record.failed");
  EXPECT_EQ(failed[0].text("error"), "el hilo escritor terminó");
  // The entry carries the size of the lost group, here 1. The expected value is built from a
  // `std::size_t` so that its type matches as well as its number.
  EXPECT_EQ(log::Field("signals", std::size_t{1}).value, *failed[0].field("signals"));
  // Sent only after the first failure was logged, so it forms a group of its own. A second entry
  // shows that the task survived the first.
  run(bus.publish(*started()));
  ASSERT_TRUE(eventually([&] { return capture_.count("ingest.record.failed") == 2; }));
  // Two failures leave one active problem, not one for each group.
  EXPECT_EQ(problems_->snapshot().size(), 1u);
}

}  // namespace
}  // namespace recorder_test
}  // namespace qv::app::ingest::testing
