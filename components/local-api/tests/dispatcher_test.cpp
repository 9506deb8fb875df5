// Tests of the dispatcher and the game feeds: what each game's feed receives, the summary, the
// memory saved, the feed's bounds, and the warnings.
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/game_config.hpp"
#include "qv/local_api/poll_query.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::local_api {
namespace dispatcher_test {
namespace {

namespace td = tiktok_decoder;
using testing::uuid;

// 2024-05-01T10:00:00Z, the same instant as the ts of the sample events. The dispatcher's clock
// starts here, and the direct calls to evaluate_rules use it too, so both sides see the same time.
constexpr std::int64_t kStartMs = 1'714'557'600'000;

// One gift of two roses at one diamond each, hence a total of 2. It carries the same live id as
// like_tree(), so both kinds of event belong to one live.
json::Value gift_tree() {
  td::LiveEvent event;
  event.id = "tt:1";
  event.type = td::EventKind::Gift;
  event.ts = "2024-05-01T10:00:00.000Z";
  event.live_id = uuid("0190a000-0000-7000-8000-00000000000a");
  event.room_id = "7";
  td::LiveUser user;
  user.user_id = "1";
  user.unique_id = "ana";
  user.nickname = "Ana";
  event.user = user;
  td::LiveGift gift;
  gift.gift_id = "5655";
  gift.name = "Rose";
  // Set so that the tests can tell the summary, which keeps the value, from a game's copy, where
  // it is null.
  gift.roblox_image_id = "rbxassetid://9";
  gift.count = 2;
  gift.diamonds_unit = 1;
  gift.diamonds_total = 2;
  event.gift = gift;
  return json::to_sorted(event.to_json());
}

// Both numbers of the like are the same count, so a test passes a single figure and reads it back
// in the stored counters.
json::Value like_tree(std::uint64_t count) {
  td::LiveEvent event;
  event.id = "tt:2";
  event.type = td::EventKind::Like;
  event.ts = "2024-05-01T10:00:00.000Z";
  event.live_id = uuid("0190a000-0000-7000-8000-00000000000a");
  event.room_id = "7";
  event.like = td::LiveLike{count, count};
  return json::to_sorted(event.to_json());
}

// Takes the rules as raw JSON text, joined by commas, so a test can also pass a rule that does not
// parse into a valid one. The version goes into both the row and the document; tests raise it when
// they replace a configuration.
CachedConfig config_of(const std::string& rules, std::int64_t version = 1) {
  return CachedConfig{version, "2024-05-01T00:00:00.000Z",
                      std::make_shared<const json::Value>(json::Value::parse(R"({"schema":"config/v1","game_id":"g","config_version":)" +
                                         std::to_string(version) + R"(,"rules":[)" + rules + "]}"))};
}

// Fires on every gift, since both minimums are 0. For the sample event {{nickname}} becomes Ana.
const std::string kGiftRule = R"({"rule_id":"g1","name":"n","enabled":true,"priority":0,"cooldown_seconds":0,
  "trigger":{"type":"any_gift","min_count":0,"min_diamonds":0},
  "actions":[{"action_key":"spawn","params":{"who":"{{nickname}}","n":2}}]})";
// Fires once for each 10 likes reached and so needs memory between events: 6 likes fire nothing
// and must be remembered, while 20 at once give a repeat of 2.
const std::string kLikeRule = R"({"rule_id":"l1","name":"n","enabled":true,"priority":0,"cooldown_seconds":0,
  "trigger":{"type":"likes_every_n","n":10},"actions":[{"action_key":"jump","params":{}}]})";
// The sample events are gifts and likes, so this rule stays silent for them. It stands for a
// configured game whose list of actions is empty.
const std::string kFollowRule = R"({"rule_id":"f1","name":"n","enabled":true,"priority":0,"cooldown_seconds":0,
  "trigger":{"type":"follow"},"actions":[{"action_key":"wave","params":{}}]})";

class DispatcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::FakeConfigPort> configs_ = std::make_shared<testing::FakeConfigPort>();
  std::shared_ptr<testing::FakeEngineStateStore> store_ = std::make_shared<testing::FakeEngineStateStore>();
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kStartMs, 0);
  // Built from the three members above and therefore declared after them. The tests call it
  // directly and look at the feeds and the store as soon as dispatch() returns.
  Dispatcher dispatcher_{configs_, store_, clock_};
  const text::Uuid racer_ = uuid("0190b000-0000-7000-8000-000000000001");
  const text::Uuid quiz_ = uuid("0190b000-0000-7000-8000-000000000002");
};

TEST_F(DispatcherTest, WithoutGamesTheSummaryStillCarriesTheEvent) {
  json::Value tree = gift_tree();
  // The incoming tree already has members with the names a game's copy uses. The summary must drop
  // the actions and set game_id to null instead of passing these values on.
  tree["actions"] = json::Value::array({1});
  tree["game_id"] = "x";
  const auto summary = dispatcher_.dispatch(tree);
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->games.empty());
  EXPECT_FALSE(summary->event.contains("actions"));
  EXPECT_TRUE(summary->event["game_id"].is_null());
  EXPECT_EQ(summary->event["gift"]["roblox_image_id"], "rbxassetid://9");
}

TEST_F(DispatcherTest, EachGameGetsItsOwnCopyWithItsActions) {
  configs_->put(racer_, config_of(kGiftRule));
  configs_->put(quiz_, config_of(kFollowRule));
  const auto racer = dispatcher_.game_feed_for(racer_, "Racer");
  const auto quiz = dispatcher_.game_feed_for(quiz_, "Quiz");
  // Asking again for a known game returns the same feed but takes over the new name, which the
  // summary shows below as "Quiz 2".
  EXPECT_EQ(dispatcher_.game_feed_for(quiz_, "Quiz 2"), quiz);

  const auto summary = dispatcher_.dispatch(gift_tree());
  ASSERT_TRUE(summary);
  ASSERT_EQ(summary->games.size(), 2U);
  // The image id is removed for the games' copies, not from the event that the summary carries.
  EXPECT_EQ(summary->event["gift"]["roblox_image_id"], "rbxassetid://9");

  const auto racer_copy = racer->feed().entries_after(0);
  ASSERT_EQ(racer_copy.size(), 1U);
  const json::Value& copy = game_copy(*racer_copy[0]);
  EXPECT_EQ(copy["game_id"], racer_.to_string());
  EXPECT_TRUE(copy["gift"]["roblox_image_id"].is_null());
  // The repeat is 1 although the gift's count is 2: this trigger fires once per event. The
  // parameters come out in key order, so n stands before who.
  EXPECT_EQ(json::to_text(copy["actions"]),
            R"([{"action_key":"spawn","params":{"n":2,"who":"Ana"},"repeat":1,"rule_id":"g1"}])");
  EXPECT_EQ(racer_copy[0]->type, "gift");
  EXPECT_EQ(racer_copy[0]->sequence, 1U);

  const auto quiz_copy = quiz->feed().entries_after(0);
  ASSERT_EQ(quiz_copy.size(), 1U);
  EXPECT_EQ(game_copy(*quiz_copy[0])["game_id"], quiz_.to_string());
  // A game whose rules do not fire still receives the event, with an empty list in place of a
  // missing member.
  EXPECT_EQ(game_copy(*quiz_copy[0])["actions"], json::Value::array());

  // Games are looked up by id because the test does not rely on their order in the summary.
  for (const auto& game : summary->games) {
    if (game.game_id == quiz_) {
      EXPECT_EQ(game.name, "Quiz 2");
      EXPECT_EQ(game.actions->json(), json::Value::array());
    } else {
      EXPECT_EQ(game.name, "Racer");
      EXPECT_EQ(game.actions->json(), copy["actions"]);
    }
  }
}

TEST_F(DispatcherTest, AnEventThatIsNoRecordReachesNoGame) {
  log::ScopedCapture capture;
  const auto racer = dispatcher_.game_feed_for(racer_, "Racer");
  json::Value bad_type = gift_tree();
  // An unknown type is refused while the event is read, before it reaches a game.
  bad_type["type"] = "raid";
  EXPECT_FALSE(dispatcher_.dispatch(bad_type));
  // An array is refused too, even though its items look like an event's fields in order.
  EXPECT_FALSE(dispatcher_.dispatch(json::Value::array({1, "tt:1", "join", "ts", "l", nullptr, "0", false})));
  // First 1 and last 0 is how an empty feed reports itself, so the refused events used up no
  // sequence number.
  EXPECT_EQ(racer->feed().bounds(), (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
  const auto warnings = capture.sink().events_with_key("local_api.event.invalid");
  ASSERT_EQ(warnings.size(), 2U);
  EXPECT_EQ(warnings[0].text("error"),
            "unknown variant `raid`, expected one of `gift`, `comment`, `like`, `follow`, `share`, `subscribe`, "
            "`join`, `viewers`");
}

TEST_F(DispatcherTest, MemoryIsSavedOnlyWhenItChangedAndNeverAfterAFailedLoad) {
  configs_->put(racer_, config_of(kLikeRule));
  const auto racer = dispatcher_.game_feed_for(racer_, "Racer");
  const text::Uuid& game = racer_;

  // Six likes are below the 10 of the rule, so nothing fires, yet the count changed and has to be
  // saved.
  ASSERT_TRUE(dispatcher_.dispatch(like_tree(6)));
  EXPECT_EQ(store_->saves, 1);
  EXPECT_EQ(store_->states[game].counters.begin()->second.at("l1"), 6U);

  ASSERT_TRUE(dispatcher_.dispatch(gift_tree()));  // no like counted, no cooldown: nothing to save
  EXPECT_EQ(store_->saves, 1);

  // When the memory cannot be loaded, the event is still delivered, without actions, and nothing
  // is saved. A save at this point would replace the stored count with one that started from
  // nothing.
  store_->fail_load = true;
  ASSERT_TRUE(dispatcher_.dispatch(like_tree(6)));
  EXPECT_EQ(store_->saves, 1);
  // The failed event took sequence 3, so it is the first entry after 2.
  EXPECT_EQ(game_copy(*racer->feed().entries_after(2)[0])["actions"], json::Value::array());
  store_->fail_load = false;

  ASSERT_TRUE(dispatcher_.dispatch(like_tree(6)));  // 6 + 6 crosses 10
  EXPECT_EQ(store_->saves, 2);
  EXPECT_EQ(game_copy(*racer->feed().entries_after(3)[0])["actions"][0]["action_key"], "jump");
}

TEST_F(DispatcherTest, OnlyTheEventsLiveKeepsItsLikeCountsAndTestEventsKeepEverything) {
  configs_->put(racer_, config_of(kLikeRule));
  static_cast<void>(dispatcher_.game_feed_for(racer_, "Racer"));
  const std::string live = "0190a000-0000-7000-8000-00000000000a";
  const std::string old_live = "0190a000-0000-7000-8000-000000000009";
  // Memory left from an earlier live, plus a cooldown, is put straight into the store to see which
  // parts survive.
  store_->states[racer_].counters[old_live]["l1"] = 7;
  store_->states[racer_].cooldowns["g1"] = 5;

  json::Value test_like = like_tree(3);
  test_like["test"] = true;
  ASSERT_TRUE(dispatcher_.dispatch(test_like));
  // A test event neither adds its likes nor clears the old live's counts, so there is nothing to
  // save.
  EXPECT_EQ(store_->saves, 0);

  ASSERT_TRUE(dispatcher_.dispatch(gift_tree()));  // nothing counted, yet the old live's counts go
  EXPECT_EQ(store_->saves, 1);
  EXPECT_FALSE(store_->states[racer_].counters.contains(old_live));
  // Clearing by live concerns the like counts; cooldowns stay, even for g1, which the current
  // configuration does not contain.
  EXPECT_EQ(store_->states[racer_].cooldowns.at("g1"), 5);

  ASSERT_TRUE(dispatcher_.dispatch(like_tree(4)));
  // The total is 4, not 7: the 3 likes of the test event were not counted. The old live has not
  // come back either.
  EXPECT_EQ(store_->states[racer_].counters,
            (live_actions::LikeTotals{{live, {{"l1", 4}}}}));
}

TEST_F(DispatcherTest, RepeatedWarningsAreThrottledPerGameAndKey) {
  log::ScopedCapture capture;
  dispatcher_.game_feed_for(racer_, "Racer");
  dispatcher_.game_feed_for(quiz_, "Quiz");
  // The racer has no configuration at all and the quiz has one whose rule_id is a number, so each
  // game raises a warning of its own kind.
  configs_->put(quiz_, config_of(R"({"rule_id":1})"));
  // The virtual clock stands still during the loop, so the 100 events fall on one instant and each
  // warning is logged once.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(dispatcher_.dispatch(like_tree(1)));
  EXPECT_EQ(capture.sink().count("local_api.config.missing"), 1U);
  ASSERT_EQ(capture.sink().count("local_api.config.invalid"), 1U);
  EXPECT_EQ(capture.sink().events_with_key("local_api.config.invalid")[0].text("error"),
            "invalid type: integer `1`, expected a string");

  // After 60 seconds the warning may be logged again. It reports the ones held back: 100 events
  // less the first, which was logged, leaves 99.
  clock_->advance(60'000);
  ASSERT_TRUE(dispatcher_.dispatch(like_tree(1)));
  const auto missing = capture.sink().events_with_key("local_api.config.missing");
  ASSERT_EQ(missing.size(), 2U);
  EXPECT_EQ(missing[1].field("left_out"), log::FieldValue{std::uint64_t{99}});
  EXPECT_EQ(missing[1].text("game_id"), racer_.to_string());
}

TEST_F(DispatcherTest, AChangedDocumentIsReadAgainAndSaveFailuresStillDeliver) {
  log::ScopedCapture capture;
  configs_->put(racer_, config_of(kFollowRule, 1));
  const auto racer = dispatcher_.game_feed_for(racer_, "Racer");
  // The follow rule counts no likes, so these 20 leave no memory to save.
  ASSERT_TRUE(dispatcher_.dispatch(like_tree(20)));
  EXPECT_EQ(store_->saves, 0);
  // Version 2 has to be parsed anew; with the old rules the next event would fire nothing. Its 20
  // likes pass the step of 10 twice, which gives the repeat of 2.
  configs_->put(racer_, config_of(kLikeRule, 2));
  // A failed save is logged with the store's own error text, and the event reaches the feed with
  // its actions all the same.
  store_->fail_save = true;
  ASSERT_TRUE(dispatcher_.dispatch(like_tree(20)));
  EXPECT_EQ(game_copy(*racer->feed().entries_after(1)[0])["actions"][0]["repeat"], 2);
  const auto failed = capture.sink().events_with_key("local_api.engine_state.save_failed");
  ASSERT_EQ(failed.size(), 1U);
  EXPECT_EQ(failed[0].text("error"), "sin sesión");
}

// A game's actions keep their rule's parameter map from the game's parsed configuration and only
// their filled texts of their own: they must read as the rule rendered with a map of its own, and
// still do once the configuration changed and the game let its old one go.
TEST_F(DispatcherTest, SharedParametersReadAsTheRenderedRuleAfterTheConfigurationChanged) {
  const std::string long_text(600, 'x');  // over the limit: cut, with no template variable in it
  // The parameters cover the different ways a value is handled: filled texts, plain text, a text
  // that is too long, an unknown and an unclosed variable that stay as written, and a number and a
  // boolean that keep their types.
  const std::string rule = R"({"rule_id":"p","name":"n","enabled":true,"priority":0,"cooldown_seconds":0,
    "trigger":{"type":"any_gift","min_count":0,"min_diamonds":0},
    "actions":[{"action_key":"say","params":{"a":"{{nickname}} x{{gift_count}}","b":"plain","c":")" +
                           long_text + R"(","d":"{{foo}} {{nickname","e":-3,"f":true,"g":"{{gift_name}}"}},
      {"action_key":"none","params":{}}]})";
  configs_->put(racer_, config_of(rule, 1));
  const auto racer = dispatcher_.game_feed_for(racer_, "Racer");
  ASSERT_TRUE(dispatcher_.dispatch(gift_tree()));
  // Replaces the configuration while the first entry still refers to the old parameters. The
  // entries are read after this, so a map that died with its configuration would show up in the
  // comparisons.
  configs_->put(racer_, config_of(kFollowRule, 2));
  ASSERT_TRUE(dispatcher_.dispatch(gift_tree()));

  const auto entries = racer->feed().entries_after(0);
  ASSERT_EQ(entries.size(), 2U);
  // The 600 characters are cut to 500, and "{{nickname}} x{{gift_count}}" becomes "Ana x2".
  const std::string said = R"({"action_key":"say","params":{"a":"Ana x2","b":"plain","c":")" + std::string(500, 'x') +
                           R"(","d":"{{foo}} {{nickname","e":-3,"f":true,"g":"Rose"},"repeat":1,"rule_id":"p"})";
  EXPECT_EQ(json::to_text(game_copy(*entries[0])["actions"]),
            "[" + said + R"(,{"action_key":"none","params":{},"repeat":1,"rule_id":"p"}])");
  EXPECT_EQ(game_copy(*entries[1])["actions"], json::Value::array());

  const auto event = read_event(gift_tree());
  const auto config = read_game_config(*config_of(rule, 1).config);
  ASSERT_TRUE(event && config);
  // The reference result: the same rule, read separately and evaluated without the dispatcher,
  // with empty memory and at the same time.
  const Evaluation alone = evaluate_rules(config->rules, {}, *event, kStartMs);
  EXPECT_EQ(entries[0]->own->actions->list(), alone.actions);
  const ActionParams& shared = entries[0]->own->actions->list()[0].params;
  EXPECT_EQ(*shared.at("a").text(), "Ana x2");
  EXPECT_EQ(*shared.at("b").text(), "plain");
  EXPECT_EQ(shared.at("e"), live_actions::ParamValue{std::int64_t{-3}});
  EXPECT_EQ(*shared.at("g").text(), "Rose");
  // Looking up a missing name throws as std::map::at does, so a caller cannot mistake it for an
  // empty value.
  EXPECT_THROW(static_cast<void>(shared.at("z")), std::out_of_range);
}

// The dispatcher runs each game's rules from lists made once per configuration: the actions must
// be those evaluating the configured rules gives, in firing order, for an action with more
// parameters than a shared map marks as well.
TEST_F(DispatcherTest, AGameFiresWhatEvaluatingItsRulesGives) {
  std::string many;
  // Builds 70 parameters, p100 to p169, each with its index as value, except p168, which holds a
  // template. Starting at 100 gives the names equal length, so text order is also numeric order.
  for (int i = 0; i < 70; ++i) {
    many.append(i == 0 ? "\"p" : ",\"p").append(std::to_string(100 + i));
    many.append("\":").append(i == 68 ? "\"{{nickname}}!\"" : std::to_string(i));
  }
  const auto rule = [](const std::string& id, int priority, const std::string& params) {
    std::string out = R"({"rule_id":")";
    out.append(id).append(R"(","name":"n","enabled":true,"priority":)").append(std::to_string(priority));
    out.append(R"(,"cooldown_seconds":0,"trigger":{"type":"any_gift","min_count":0,"min_diamonds":0},)");
    return out.append(R"("actions":[{"action_key":"k","params":{)").append(params).append("}}]}");
  };
  // In id order the low rule comes first; it fires last.
  std::string rules = rule("a-low", 0, many);
  rules.append(",").append(rule("z-high", 3, R"("t":"{{gift_name}} {{foo}} {{nickname")"));
  // The follow rule is added to show that a rule with another trigger leaves no trace: three
  // actions are expected from four rules.
  rules.append(",").append(rule("m-high", 3, "")).append(",").append(kFollowRule);
  configs_->put(racer_, config_of(rules));
  const auto racer = dispatcher_.game_feed_for(racer_, "Racer");
  ASSERT_TRUE(dispatcher_.dispatch(gift_tree()));

  const auto event = read_event(gift_tree());
  const auto config = read_game_config(*config_of(rules).config);
  ASSERT_TRUE(event && config);
  const auto entries = racer->feed().entries_after(0);
  ASSERT_EQ(entries.size(), 1U);
  const std::vector<DispatchedAction>& fired = entries[0]->own->actions->list();
  EXPECT_EQ(fired, evaluate_rules(config->rules, {}, *event, kStartMs).actions);
  ASSERT_EQ(fired.size(), 3U);
  // Higher priority fires first and equal priorities go by id. So m-high and z-high, both 3,
  // precede a-low with 0, although z-high was listed before m-high.
  EXPECT_EQ(fired[0].rule_id, "m-high");
  EXPECT_EQ(*fired[1].params.at("t").text(), "Rose {{foo}} {{nickname");
  EXPECT_EQ(*fired[2].params.at("p168").text(), "Ana!");
  // A number that is not negative is held as unsigned; the -3 of the previous test is held as
  // signed. The expected value has to use the matching type.
  EXPECT_EQ(fired[2].params.at("p169"), live_actions::ParamValue{std::uint64_t{69}});
}

TEST(GameFeed, SequencesBoundsAndTrimming) {
  GameFeed feed(kStartMs);
  EXPECT_EQ(feed.bounds(), (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
  // Subscribed before the first append, since the check at the end expects entry 1.
  auto live = feed.subscribe();
  for (std::size_t i = 0; i < kFeedCapacity + 1; ++i) {
    feed.append(json::Value{{"type", "like"}}, kStartMs);
  }
  // One append beyond the capacity pushes out entry 1, so the kept range begins at 2 and ends at
  // kFeedCapacity + 1.
  EXPECT_EQ(feed.bounds(), (std::pair<std::uint64_t, std::uint64_t>{2, kFeedCapacity + 1}));
  // Asking from kFeedCapacity - 1 gives the two newest entries, kFeedCapacity and kFeedCapacity +
  // 1.
  const auto after = feed.entries_after(kFeedCapacity - 1);
  ASSERT_EQ(after.size(), 2U);
  EXPECT_EQ(after[0]->sequence, kFeedCapacity);
  // A position older than the first kept entry is no error: what is still kept is returned.
  EXPECT_EQ(feed.entries_after(0).size(), kFeedCapacity);

  // Eleven minutes later the older entries have aged out, so this append leaves only itself. The
  // numbering goes on regardless, and a type that is not text is stored as empty.
  const auto late = feed.append(json::Value{{"type", 5}}, kStartMs + 11 * 60'000);
  EXPECT_EQ(late->sequence, kFeedCapacity + 2);
  EXPECT_EQ(late->type, "");
  EXPECT_EQ(feed.bounds(), (std::pair<std::uint64_t, std::uint64_t>{kFeedCapacity + 2, kFeedCapacity + 2}));
  EXPECT_EQ(feed.entries_after(kFeedCapacity + 2).size(), 0U);

  // The live channel saw every append, in order.
  auto first = live.try_recv();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<SharedEntry>(*first));
  // Entry 1 left the feed long ago, yet the subscriber still gets it, because the channel keeps
  // its own queue.
  EXPECT_EQ(std::get<SharedEntry>(*first)->sequence, 1U);
}

TEST(GameFeedJson, StripAndPointerReaders) {
  json::Value with_gift = json::Value::parse(R"({"gift":{"name":"Rose"},"n":-1,"u":7,"t":"x","f":1.0})");
  strip_roblox_image_id(with_gift);
  // The member is present afterwards although this gift had none, so games see the same set of
  // fields for every gift.
  EXPECT_TRUE(with_gift["gift"].contains("roblox_image_id"));
  json::Value without = json::Value::parse(R"({"gift":null})");
  strip_roblox_image_id(without);
  // A null gift must stay null; writing into it would turn it into an object and make the event
  // look like a gift.
  EXPECT_TRUE(without["gift"].is_null());

  // Only an integer that is not negative counts: -1 and 1.0 give nothing. A missing path or a
  // pointer without its leading slash gives nothing as well and does not throw.
  EXPECT_EQ(json_u64_at(with_gift, "/u"), 7U);
  EXPECT_EQ(json_u64_at(with_gift, "/n"), std::nullopt);
  EXPECT_EQ(json_u64_at(with_gift, "/f"), std::nullopt);
  EXPECT_EQ(json_u64_at(with_gift, "/missing/x"), std::nullopt);
  EXPECT_EQ(json_u64_at(with_gift, "no-slash"), std::nullopt);
  EXPECT_EQ(json_text_at(with_gift, "/gift/name"), "Rose");
  EXPECT_EQ(json_text_at(with_gift, "/u"), "");
  // Stepping into a string finds no member, so the result is empty, as it is for a value that is
  // not text.
  EXPECT_EQ(json_text_at(with_gift, "/gift/name/0"), "");
}

// A game's copy is written as text from the event's text, made once for every game: it must be
// byte for byte the compact text of the copy itself, and so must the WebSocket message around it.
TEST(GameFeedText, CopyTextIsTheCompactTextOfTheCopy) {
  live_actions::Params params;
  params.emplace("who", live_actions::ParamValue{std::string("Ana \"la\" <b>")});
  const auto jump = std::make_shared<const ChosenActions>(
      std::vector<DispatchedAction>{DispatchedAction{"jump", params, "r\u00e9", 3}});
  const auto none = std::make_shared<const ChosenActions>(std::vector<DispatchedAction>{});
  // The nulls mark the places that a game's own id and actions fill in its copy.
  const json::Value placeholders = json::Value::parse(R"({"actions":null,"game_id":null})");
  struct Case {
    const char* name;
    json::Value body;
    SharedActions actions;  // null: an event pushed as it stands, without members of its own
  };
  // Members of the same names also occur deeper in the tree. Just the outer pair may be filled,
  // which a plain search and replace in the text would get wrong.
  json::Value nested = json::Value::parse(
      R"({"actions":null,"game_id":null,"inner":{"actions":null,"game_id":null},"list":[{"actions":1}],"z":"x"})");
  json::Value escaped = placeholders;
  escaped["a\"b\\"] = "\u0001\t\u00e9\u2028";
  escaped["ABC"] = 1.5;
  escaped["\x7f"] = json::Value::array({true, nullptr, -7});
  // Bytes that are not valid UTF-8 in a key and a value: both ways of writing the text must treat
  // them alike.
  json::Value invalid_utf8 = placeholders;
  invalid_utf8["bad"] = std::string("x\xff\xc3");
  invalid_utf8[std::string("k\xfe")] = 1;
  json::Value one_member = json::Value::parse(R"({"actions":null,"type":"gift"})");
  const Case cases[] = {
      {"dispatcher body", [] {
         // Prepares the body in the steps a game's copy needs: image id removed, then both own
         // members present as null.
         json::Value body = gift_tree();
         strip_roblox_image_id(body);
         body["game_id"] = nullptr;
         body["actions"] = nullptr;
         return body;
       }(), jump},
      {"nested members of the same names", nested, none},
      {"keys and strings that need escapes", escaped, jump},
      {"invalid UTF-8 in keys and values", invalid_utf8, jump},
      {"a body without game_id", one_member, jump},
      {"an empty body", json::Value::object(), none},
      {"not an object", json::Value::array({1, "two"}), jump},
      {"pushed as it stands", nested, nullptr},
  };
  for (const Case& c : cases) {
    // A new feed for each case, so every entry is the first of its feed.
    GameFeed feed(kStartMs);
    const SharedEvent body = std::make_shared<const EventBody>(c.body);
    std::optional<GameMembers> own;
    if (c.actions) own = GameMembers{"0190b000-0000-7000-8000-000000000001", c.actions};
    const SharedEntry entry = feed.append(body, own, kStartMs);
    const json::Value copy = game_copy(*entry);
    // The two sides take different routes: one joins prepared pieces of text, the other builds the
    // JSON tree and writes it out. Equality here is what allows the shorter route to be used.
    EXPECT_EQ(game_copy_text(*entry), json::to_text(copy)) << c.name;
    EXPECT_EQ(poll_copy_text(*entry), json::to_text(copy)) << c.name;
    // A cursor combines the feed's epoch with the entry's sequence.
    const std::string cursor = format_cursor(feed.epoch(), entry->sequence);
    EXPECT_EQ(ws_event_text(cursor, game_copy_text(*entry)),
              ws_message_text("event", {{"cursor", cursor}, {"event", copy}}))
        << c.name;
  }
}

}  // namespace
}  // namespace dispatcher_test
}  // namespace qv::local_api
