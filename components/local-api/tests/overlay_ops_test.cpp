// Tests of the overlay runtime: event intake, configuration, the overlay list and commands.
#include "qv/local_api/overlay_ops.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qv/local_api/overlay_commands.hpp"

namespace qv::local_api {
namespace overlay_ops_test {
namespace {

// Drives the overlay runtime directly, without a server, passing every time in as a plain number.
// Events are built from JSON text by op(), gift_of() and like_of(), fed to
// OverlayOps::apply_event(), and observed through render_sources(), which also installs or updates
// an overlay's source definitions. Tests that need the inner records look at them under locked().
// The command tests go one level lower: they build a single OverlayRuntime with runtime_of(), run
// commands on it and read each source with view().
JsonMap sources(std::string_view text) {
  const json::Value parsed = json::Value::parse(text);
  JsonMap out;
  for (const auto& [key, value] : parsed.items()) out.emplace(key, value);
  return out;
}

json::Value tree(std::string_view text) { return json::Value::parse(text); }

OpEvent op(std::string_view text, std::int64_t at_ms) {
  std::optional<OpEvent> event = read_op_event(tree(text), at_ms);
  EXPECT_TRUE(event) << text;
  return *event;
}

// Doubled braces are literal ones in fmt's syntax. The value under test goes into diamonds_total,
// with the count fixed at 1; a different live argument makes the event belong to another live.
OpEvent gift_of(std::string user, std::uint64_t diamonds, std::int64_t at_ms, std::string live = "L1") {
  return op(fmt::format(R"({{"type":"gift","live_id":"{}","user":{{"user_id":"{}"}},
      "gift":{{"count":1,"diamonds_total":{},"gift_id":"1"}}}})", live, user, diamonds), at_ms);
}

OpEvent like_of(std::string user, std::uint64_t count, std::int64_t at_ms) {
  return op(fmt::format(R"({{"type":"like","live_id":"L1","user":{{"user_id":"{}"}},"like":{{"count":{},"total":0}}}})",
                        user, count), at_ms);
}

TEST(OverlayOps, ReadsTheEventTree) {
  const json::Value comment = tree(R"({"type":"comment","live_id":"L","comment":{"text":"¡Sí!  Claro"},
      "user":{"user_id":"7","unique_id":"ana","nickname":"Ana","avatar_url":"https://x/a.png"}})");
  const std::optional<OpEvent> event = read_op_event(comment, 1234);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->type, EventCode::Comment);
  // Text is normalised for matching: lower case, accents and punctuation removed, runs of spaces
  // reduced to one.
  EXPECT_EQ(event->text, "si claro");
  EXPECT_EQ(event->at_ms, 1234);
  EXPECT_EQ(event->user->nickname, "Ana");
  EXPECT_TRUE(event->streak_ended);  // absent counts as ended

  // The count must come from the gift object (3), not from the like object beside it (9). A
  // missing user is read as one with an empty id, and the negative viewer total is dropped.
  const std::optional<OpEvent> gift = read_op_event(
      tree(R"({"type":"gift","gift":{"count":3,"diamonds_total":30,"streak":{"streak_id":"s","ended":false}},
               "like":{"count":9},"viewers":{"total_unique":-1}})"),
      0);
  ASSERT_TRUE(gift);
  EXPECT_EQ(gift->count, 3U);
  EXPECT_EQ(gift->diamonds_total, 30U);
  EXPECT_FALSE(gift->streak_ended);
  EXPECT_EQ(gift->user->user_id, "");
  EXPECT_FALSE(gift->total_unique);

  // Events marked as tests, unknown types and trees without a type are all refused.
  EXPECT_FALSE(read_op_event(tree(R"({"type":"gift","test":true})"), 0));
  EXPECT_FALSE(read_op_event(tree(R"({"type":"control"})"), 0));
  EXPECT_FALSE(read_op_event(tree(R"({})"), 0));
}

TEST(OverlayOps, IntakeMergesLikesAndClearsOnALiveChange) {
  OverlayOps ops;
  const JsonMap defs = sources(R"({"likes":{"op":"sum","on":"like","value":"like.count"},
      "board":{"op":"board","on":"gift","value":"gift.diamonds_total"}})");
  // Rendering once installs the sources, so the events that follow are folded in as they arrive.
  static_cast<void>(ops.render_sources(1, defs, 0));
  async::WatchReceiver<std::uint64_t> watch = ops.subscribe();
  // 5,100 and 5,900 ms fall within the same second for the same user. The source still adds both,
  // 2 + 3 = 5, while the history keeps a single record with count 5.
  EXPECT_TRUE(ops.apply_event(like_of("u", 2, 5'100)));
  EXPECT_TRUE(ops.apply_event(like_of("u", 3, 5'900)));
  EXPECT_EQ(ops.render_sources(1, defs, 6'000).data["likes"]["value"], 5);  // both updates counted
  ops.locked([](OverlayOpsData& data) {
    ASSERT_EQ(data.recent_events.size(), 1U);  // one record for one user's second
    EXPECT_EQ(data.recent_events.front().count, 5U);
  });
  EXPECT_NE(watch.get(), 0U);

  EXPECT_FALSE(ops.apply_event(op(R"({"type":"join","live_id":"L1","user":{"user_id":"j"}})", 6'000)));
  ops.apply_event(gift_of("a", 10, 7'000));
  // The two records are the merged like and this gift; the join was refused and left none.
  ops.locked([](OverlayOpsData& data) { EXPECT_EQ(data.recent_events.size(), 2U); });

  // The first event of another live starts every source and round over.
  ops.apply_event(gift_of("b", 1, 9'000, "L2"));
  const RenderedSources after = ops.render_sources(1, defs, 10'000);
  // The round number returns to 1 and its start is the time of the new live's first event. The
  // board shows 1, not 11, because the 10 diamonds belonged to the earlier live.
  EXPECT_EQ(after.round, json::Value::parse(R"({"n":1,"started_at_ms":9000})"));
  EXPECT_EQ(after.data["likes"]["value"], 0);
  EXPECT_EQ(after.data["board"]["total"], 1);
  ops.locked([](OverlayOpsData& data) {
    EXPECT_EQ(data.recent_events.size(), 1U);
    // Two records were dropped from the front, so the base moves up by two and positions keep
    // counting from the very beginning. The like index must be emptied with them, or it would
    // point at records that are gone.
    EXPECT_EQ(data.recent_base, 2U);
    EXPECT_TRUE(data.like_index.empty());
  });
}

TEST(OverlayOps, NewSourcesReplayTheRecentEvents) {
  OverlayOps ops;
  // No source here listens to gifts, yet the two below are still recorded, which is what lets
  // sources added later catch up.
  static_cast<void>(ops.render_sources(1, sources(R"({"t":{"op":"timer"}})"), 0));
  ops.apply_event(gift_of("a", 5, 1'000));
  ops.apply_event(gift_of("b", 7, 2'000));
  ops.locked([](OverlayOpsData& data) {
    OverlayRuntime& runtime = data.overlays.at(1);
    // The round begins at 1,500, between the gifts at 1,000 and 2,000. On replay the live board
    // therefore gets 5 + 7 = 12, and the round board only 7. The gated sum stays at 0, as its
    // timer never started.
    ASSERT_TRUE(run_overlay_commands(runtime, {command::NewRound{}}, 1'500));
  });
  const JsonMap defs = sources(R"({"t":{"op":"timer"},
      "live":{"op":"board","on":"gift","value":"gift.diamonds_total"},
      "round":{"op":"board","on":"gift","value":"gift.diamonds_total","scope":"round"},
      "gated":{"op":"sum","on":"gift","when":"t"}})");
  const json::Value views = ops.render_sources(1, defs, 3'000).data;
  EXPECT_EQ(views["live"]["total"], 12);
  EXPECT_EQ(views["round"]["total"], 7);
  EXPECT_EQ(views["gated"]["value"], 0);

  // Changing one source rebuilds only that one.
  ops.apply_event(gift_of("c", 1, 3'000));
  // A new top changes the definition of this source alone. Its replay must again begin at the
  // current round, 7 + 1 = 8, and the round number must stay at 2.
  JsonMap changed = defs;
  changed["round"]["top"] = 3;
  const json::Value next = ops.render_sources(1, changed, 4'000).data;
  EXPECT_EQ(next["live"]["total"], 13);
  EXPECT_EQ(next["round"]["total"], 8);
  ops.locked([](OverlayOpsData& data) { EXPECT_EQ(data.overlays.at(1).round, 2U); });

  // A sources object that does not compile leaves the overlay without sources.
  EXPECT_EQ(ops.render_sources(1, sources(R"({"x":{"op":"nope"}})"), 5'000).data, json::Value::object());
}

TEST(OverlayOps, GatedSourcesFollowTheirTimer) {
  OverlayOps ops;
  const JsonMap defs = sources(R"({"fight":{"op":"timer","initial_s":10},
      "score":{"op":"sum","on":"gift","value":"gift.diamonds_total","when":"fight"}})");
  static_cast<void>(ops.render_sources(1, defs, 0));
  ops.apply_event(gift_of("a", 5, 500));  // timer idle: not counted
  ops.locked([](OverlayOpsData& data) {
    // Without seconds the timer takes its initial 10 s, so it runs from 1,000 to 11,000.
    ASSERT_TRUE(run_overlay_commands(data.overlays.at(1), {command::Start{"fight", std::nullopt}}, 1'000));
  });
  ops.apply_event(gift_of("a", 7, 2'000));
  // The end is exclusive: a gift at exactly 11,000 finds the timer over and adds nothing, so the
  // score stays at 7.
  ops.apply_event(gift_of("a", 11, 11'000));  // the timer ends with this event
  const json::Value views = ops.render_sources(1, defs, 12'000).data;
  EXPECT_EQ(views["score"]["value"], 7);
  EXPECT_EQ(views["fight"]["state"], "ended");
}

class ListedOverlays final : public OverlaySource {
 public:
  std::vector<OverlayView> views;
  std::optional<OverlayView> get(std::uint32_t id) const override {
    for (const OverlayView& v : views) {
      if (v.id == id) return v;
    }
    return std::nullopt;
  }
  std::vector<OverlayView> list() const override { return views; }
};

TEST(OverlayOps, SyncFollowsTheList) {
  OverlayOps ops;
  OverlayView a;
  a.id = 1;
  a.sources = sources(R"({"s":{"op":"sum","on":"gift"}})");
  OverlayView b = a;
  b.id = 2;
  ops.sync({a, b}, 100);
  ops.apply_event(gift_of("u", 1, 200));
  async::WatchReceiver<std::uint64_t> watch = ops.subscribe();
  // Overlay 1 is missing from the new list and loses its runtime. Overlay 2 has unchanged sources,
  // so it keeps its sum and its round.
  ops.sync({b}, 300);
  EXPECT_NE(watch.get(), 0U);  // a sync always signals
  ops.locked([](OverlayOpsData& data) {
    EXPECT_FALSE(data.overlays.contains(1));
    ASSERT_TRUE(data.overlays.contains(2));
    EXPECT_EQ(data.overlays.at(2).round_started_at_ms, 200);  // the live's first event began the round
  });
  EXPECT_EQ(ops.render_sources(2, b.sources, 400).data["s"]["value"], 1);  // unchanged: kept
}

TEST(OverlayCommands, ReadingErrors) {
  struct Case {
    std::string_view list;
    std::string_view error;
  };
  // The source is checked before the seconds, and null counts as missing. 86401 is one past the
  // limit, while 30.0 and "5" fail because only JSON integers are accepted. One bad command
  // rejects the whole list, even after a valid one.
  const Case cases[] = {
      {R"([{"cmd":"new_round"},{"cmd":"jump"}])", "orden «jump»"},
      {R"([3])", "orden «»"},
      {R"([{"cmd":4}])", "orden «»"},
      {R"([{"cmd":"add","seconds":3}])", "falta source"},
      {R"([{"cmd":"pause","source":""}])", "falta source"},
      {R"([{"cmd":"add","source":"t"}])", "falta seconds"},
      {R"([{"cmd":"add","source":"t","seconds":null}])", "falta seconds"},
      {R"([{"cmd":"add","source":"t","seconds":86401}])", "seconds entre -86400 y 86400"},
      {R"([{"cmd":"add","source":"t","seconds":30.0}])", "seconds entre -86400 y 86400"},
      {R"([{"cmd":"start","source":"t","seconds":0.5}])", "seconds entre 1 y 604800"},
      {R"([{"cmd":"open","source":"t","seconds":0}])", "seconds entre 1 y 604800"},
      {R"([{"cmd":"start","source":"t","seconds":"5"}])", "seconds entre 1 y 604800"},
  };
  for (const Case& c : cases) {
    // The parsed JSON is a temporary that lives until the end of this statement, so the commands
    // returned must own their strings.
    const auto parsed = parse_overlay_command(json::Value::parse(c.list).get_ref<const json::Value::array_t&>());
    ASSERT_FALSE(parsed) << c.list;
    EXPECT_EQ(parsed.error(), c.error) << c.list;
  }
  const auto parsed = parse_overlay_command(json::Value::parse(
      R"([{"cmd":"open","source":"t","x":1},{"cmd":"add","source":"t","seconds":-30},{"cmd":"reset","source":""},
          {"cmd":"reset","source":5},{"cmd":"close","source":"g"}])").get_ref<const json::Value::array_t&>());
  ASSERT_TRUE(parsed) << parsed.error();
  // "open" and "close" become the same commands as starting and ending, unknown keys are ignored,
  // and seconds turn into milliseconds. An empty source in a reset is kept as a name, while a
  // source that is not text means no source, which resets everything.
  const std::vector<OverlayCommand> expected = {command::Start{"t", std::nullopt}, command::Add{"t", -30'000},
                                                command::Reset{""}, command::Reset{}, command::End{"g"}};
  EXPECT_EQ(*parsed, expected);
}

// The empty OverlayOpsData holds no recent events, so there is nothing to replay and every source
// starts from its initial state.
OverlayRuntime runtime_of(std::string_view defs) {
  OverlayRuntime runtime;
  configure_sources(OverlayOpsData{}, runtime, sources(defs), 0);
  return runtime;
}

// Dereferences the lookup without a check, so the name must be one of the runtime's sources.
json::Value view(OverlayRuntime& runtime, std::string_view name, std::int64_t now) {
  return source_view(**find_source(runtime, name), now);
}

TEST(OverlayCommands, RunOnTimersAndGates) {
  OverlayRuntime r = runtime_of(R"({"t":{"op":"timer","initial_s":60,"max_s":90},"g":{"op":"gate"},
      "votes":{"op":"tally","on":"comment","options":["a","b"],"scope":"round"},
      "all":{"op":"sum","on":"gift"}})");
  // This reference points into the runtime and is read again after later commands. It stays usable
  // because they change the source in place and do not rebuild it.
  auto& sum = std::get<state::Sum>((*find_source(r, "all"))->op);
  sum.value = 4;
  std::get<state::Tally>((*find_source(r, "votes"))->op).votes = {2, 1};

  // Both commands share one time: the round starts at 1,000 and the timer ends at 1,000 + 60,000 =
  // 61,000. The votes belong to the round and go back to zero.
  ASSERT_TRUE(run_overlay_commands(r, {command::NewRound{}, command::Start{"t", std::nullopt}}, 1'000));
  EXPECT_EQ(r.round, 2U);
  EXPECT_EQ(r.round_started_at_ms, 1'000);
  EXPECT_EQ(view(r, "votes", 1'000)["votes"], json::Value::parse("[0,0]"));
  EXPECT_EQ(sum.value, 4U);  // live-scoped: kept
  EXPECT_EQ(view(r, "t", 1'000)["ends_at_ms"], 61'000);

  ASSERT_TRUE(run_overlay_commands(r, {command::Add{"t", 60'000}}, 1'000));
  // 60 s left plus 60 s would be 120 s, which max_s cuts to 90 s, so the timer now ends at 91,000.
  EXPECT_EQ(view(r, "t", 1'000)["remaining_ms"], 90'000);  // clamped to max_s
  ASSERT_TRUE(run_overlay_commands(r, {command::Pause{"t"}, command::Pause{"t"}}, 11'000));
  // Pausing at 11,000 froze 91,000 - 11,000 = 80,000 ms. The second pause changed nothing, and
  // time passing until 50,000 does not count.
  EXPECT_EQ(view(r, "t", 50'000)["remaining_ms"], 80'000);
  ASSERT_TRUE(run_overlay_commands(r, {command::Add{"t", -100'000}}, 50'000));
  EXPECT_EQ(view(r, "t", 50'000)["state"], "paused");  // paused at 0
  // The same kind of subtraction ends a running timer: 20 s minus 30 s goes below zero, whereas
  // the paused timer above stayed paused with nothing left.
  ASSERT_TRUE(run_overlay_commands(r, {command::Start{"t", 20'000}, command::Add{"t", -30'000}}, 60'000));
  EXPECT_EQ(view(r, "t", 60'000)["state"], "ended");
  ASSERT_TRUE(run_overlay_commands(r, {command::Start{"t", 20'000}, command::Pause{"t"}, command::Resume{"t"}}, 70'000));
  // Pausing and resuming at the same instant costs no time: the end stays at 90,000, 15,000 ms
  // after 75,000.
  EXPECT_EQ(view(r, "t", 75'000)["remaining_ms"], 15'000);
  ASSERT_TRUE(run_overlay_commands(r, {command::End{"t"}, command::End{"t"}}, 80'000));
  EXPECT_EQ(view(r, "t", 80'000), json::Value::parse(R"({"added_ms":0,"ends_at_ms":null,"remaining_ms":0,
      "started_at_ms":70000,"state":"ended"})"));

  // A gate can be started and ended, but it has no remaining time to pause or extend.
  EXPECT_EQ(run_overlay_commands(r, {command::Pause{"g"}}, 0).error(), "«g» no es un timer o gate");
  EXPECT_EQ(run_overlay_commands(r, {command::Add{"g", 1000}}, 0).error(), "«g» no es un timer o gate");
  EXPECT_EQ(run_overlay_commands(r, {command::Start{"all", std::nullopt}}, 0).error(), "«all» no es un timer o gate");
  ASSERT_TRUE(run_overlay_commands(r, {command::Start{"g", std::nullopt}}, 90'000));
  EXPECT_EQ(view(r, "g", 90'000)["open"], true);
  ASSERT_TRUE(run_overlay_commands(r, {command::End{"g"}}, 91'000));
  EXPECT_EQ(view(r, "g", 91'000)["state"], "ended");

  // An empty name is looked up like any other and not found; only a reset without a name covers
  // all sources.
  EXPECT_EQ(run_overlay_commands(r, {command::Reset{""}}, 0).error(), "la fuente «» no existe");
  // A failing second command keeps the effect of the first.
  EXPECT_EQ(run_overlay_commands(r, {command::Reset{"all"}, command::End{"nope"}}, 0).error(), "la fuente «nope» no existe");
  EXPECT_EQ(sum.value, 0U);
  ASSERT_TRUE(run_overlay_commands(r, {command::Reset{}}, 0));
  EXPECT_EQ(view(r, "g", 0)["state"], "idle");
  EXPECT_EQ(view(r, "t", 0)["state"], "idle");

  // Resume near the i64 limit saturates instead of wrapping.
  ASSERT_TRUE(run_overlay_commands(r, {command::Start{"t", std::nullopt}, command::Pause{"t"}}, 0));
  // Sets a remaining time that no command could reach, so that adding 5,000 on resume would
  // overflow.
  std::get<state::Timer>((*find_source(r, "t"))->op).remaining_ms = std::numeric_limits<std::int64_t>::max();
  ASSERT_TRUE(run_overlay_commands(r, {command::Resume{"t"}}, 5'000));
  EXPECT_EQ(view(r, "t", 5'000)["ends_at_ms"], std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace overlay_ops_test
}  // namespace qv::local_api
