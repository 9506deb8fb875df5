// Tests of the active profile (live game, current game, chosen profile) and of the settings.
#include "live_profiles/services/active_service.hpp"

#include <gtest/gtest.h>

#include "qv/json/writer.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles {
namespace active_service_test {
namespace {

using testing::json_of;
using testing::profile_text;

class ActiveServiceTest : public testing::ServiceFixture {
 protected:
  // "<id or -> <reason> chosen=<id or ->".
  static std::string brief(const ActiveStatus& status) {
    // Puts the selected profile, the reason and the chosen profile into one string, so a case
    // table can compare all three at once. "-" stands for an absent id.
    return status.profile_id.value_or("-") + " " + json::write(status.reason).get<std::string>() +
           " chosen=" + status.chosen_id.value_or("-");
  }
};

// Two profiles share game G, and the one stored with 30 must win over the one with 20. The chosen
// profile is tied to game H, so it can be reached both by its game and as the fallback.
TEST_F(ActiveServiceTest, PicksLiveGameThenCurrentGameThenChosen) {
  stored("older-g", 20, 1, R"(["G"])");
  stored("newer-g", 30, 1, R"(["G"])");
  stored("chosen", 10, 1, R"(["H"])");
  ASSERT_TRUE(run(repo_->write_setting(kActiveKey, "chosen")).has_value());
  struct Case {
    std::optional<std::string> live_game;
    std::optional<std::string> current_game;
    std::string expected;
  };
  // A live game without a profile (X) selects nothing, even though the current game H has one and
  // a profile is chosen. A current game without a profile (Z) does fall back to the chosen one. A
  // live game of blanks counts as none, and " G " is trimmed before matching.
  const std::vector<Case> cases = {
      {"G", std::nullopt, "newer-g live_game chosen=chosen"},
      {"X", "H", "- none chosen=chosen"},
      {std::nullopt, "G", "newer-g game chosen=chosen"},
      {std::nullopt, "Z", "chosen chosen chosen=chosen"},
      {"  \t ", "H", "chosen game chosen=chosen"},
      {" G ", std::nullopt, "newer-g live_game chosen=chosen"},
  };
  for (const Case& c : cases) {
    set_current_game(c.current_game);
    const ActiveStatus status = run(active_->set_live_game(c.live_game));
    EXPECT_EQ(brief(status), c.expected) << c.live_game.value_or("(none)") << " / " << c.current_game.value_or("(none)");
    // The status reports the current game as it is, also when the live game made the decision.
    EXPECT_EQ(status.game_id, c.current_game);
  }
  EXPECT_EQ(run(active_->set_live_game(" G ")).live_game_id, "G");

  // An empty id clears the choice and is stored as JSON null, not as an empty string.
  auto cleared = run(active_->set_active(""));
  ASSERT_TRUE(cleared.has_value());
  EXPECT_FALSE(cleared->chosen_id.has_value());
  EXPECT_EQ(setting(kActiveKey), json::Value(nullptr));
  EXPECT_EQ(run(active_->set_active("unknown")).error().code, "LIVE_PROFILE_NOT_FOUND");
  // A tombstone is refused with the same code as an unknown id, and neither refusal changes the
  // stored setting.
  stored("tomb", 40, 2, "[]", true);
  EXPECT_EQ(run(active_->set_active("tomb")).error().code, "LIVE_PROFILE_NOT_FOUND");
  EXPECT_EQ(setting(kActiveKey), json::Value(nullptr));
}

// Follows one profile through selecting, reconciling, saving again and clearing, and counts at
// each step what reaches the runtime and the event sink.
TEST_F(ActiveServiceTest, HandsANewSelectionOnceAndEmitsOnlyOnChange) {
  stored("p", 10, 1);
  ASSERT_TRUE(run(active_->set_active("p")).has_value());
  auto handed = runtime_port_.take_profiles();
  ASSERT_EQ(handed.size(), 1U);
  ASSERT_NE(handed[0], nullptr);
  EXPECT_EQ(handed[0]->rules.size(), 1U);
  const auto first = sink_.take_payloads();
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(json::to_text(first[0].second),
            R"({"active":{"chosen_id":"p","game_id":null,"invalid":false,"invalid_rules":[],"live_game_id":null,)"
            R"("name":"p","profile_id":"p","reason":"chosen"},"what":"active"})");

  // Nothing changed since the selection, so reconciling neither hands the profile over again nor
  // emits an event.
  run(active_->reconcile());
  EXPECT_TRUE(runtime_port_.take_profiles().empty());
  EXPECT_TRUE(sink_.take().empty());

  // Saving the active profile again recompiles it and hands it on again.
  ASSERT_TRUE(run(profiles_->save(json_of(profile_text("p v2")), "p")).has_value());
  EXPECT_EQ(runtime_port_.take_profiles().size(), 1U);
  // The order matters to this check: the change of the active profile is announced before the
  // change of the list.
  EXPECT_EQ(sink_.take(), (std::vector<std::string>{"live_profiles://changed active", "live_profiles://changed list"}));

  ASSERT_TRUE(run(active_->set_active("")).has_value());
  handed = runtime_port_.take_profiles();
  ASSERT_EQ(handed.size(), 1U);
  // Clearing the selection is handed over too, as a null profile, so that the runtime drops the
  // old one.
  EXPECT_EQ(handed[0], nullptr);
}

// Separates two degrees of damage: a document with one unusable rule still runs without it, while
// a document whose rules are not a list cannot run at all.
TEST_F(ActiveServiceTest, LeftOutRulesAndRejectedDocuments) {
  const std::string bad_rule = R"({"rule_id": "bad", "name": "B", "enabled": true, "priority": 5, "cooldown_seconds": 0,)"
                               R"( "trigger": {"type": "follow"}, "actions": [{"action_key": "wait", "params": {"ms": 70000}}]})";
  ProfileRow partly{"partly", json_of(profile_text("partly")), 1, 1, 10, false, false};
  partly.doc["rules"].push_back(json_of(bad_rule));
  // Both rows are written through the repository, not through profiles_->save, so the documents
  // arrive at the active service exactly as built here.
  ASSERT_TRUE(run(repo_->upsert_row(partly)).has_value());
  ASSERT_TRUE(run(repo_->upsert_row(ProfileRow{"broken", json_of(R"({"name": "roto", "rules": 7})"), 1, 1, 5, false,
                                               false}))
                  .has_value());

  auto status = run(active_->set_active("partly"));
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->invalid);
  // The unusable rule is named in the status while the profile itself stays valid, and the
  // compiled profile holds r1 but not "bad".
  EXPECT_EQ(status->invalid_rules, std::vector<std::string>{"bad"});
  auto handed = runtime_port_.take_profiles();
  ASSERT_EQ(handed.size(), 1U);
  ASSERT_NE(handed[0], nullptr);
  EXPECT_EQ(handed[0]->rules.count("r1"), 1U);
  EXPECT_EQ(handed[0]->rules.count("bad"), 0U);

  status = run(active_->set_active("broken"));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->invalid);
  EXPECT_TRUE(status->invalid_rules.empty());
  // The broken profile remains the selected one and keeps its name in the status; only the runtime
  // gets null in its place.
  EXPECT_EQ(status->profile_id, "broken");
  EXPECT_EQ(status->name, "roto");
  handed = runtime_port_.take_profiles();
  ASSERT_EQ(handed.size(), 1U);
  EXPECT_EQ(handed[0], nullptr);
  // Unchanged selection: the flags stay without a second compilation.
  EXPECT_TRUE(run(active_->reconcile()).invalid);
  EXPECT_TRUE(runtime_port_.take_profiles().empty());
}

TEST_F(ActiveServiceTest, SettingsReadWithDefaultsAndClamps) {
  auto fresh = run(active_->load_settings());
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(json::to_text(json::write(*fresh)),
            R"({"allow_games_start_live":false,"tts_timeout_ms":3000,"panic_shortcut":"cmd+alt+escape",)"
            R"("panic_shortcut_registered":false})");
  // Whole numbers outside the range are clamped, so 100 reads as 500 and 20000 as 15000. A
  // negative number, a fraction or a quoted number is not clamped but replaced by the default of
  // 3000.
  for (const auto& [stored, expected] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"100", 500}, {"20000", 15000}, {"-5", 3000}, {"1.5", 3000}, {R"("3000")", 3000}, {"700", 700}}) {
    execute("INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES ('live_profiles.tts_timeout_ms', '" +
            stored + "', 1)");
    EXPECT_EQ(run(active_->load_settings())->tts_timeout_ms, expected) << stored;
  }
  // The stored 1 is a number, not a boolean, and reads as false. The stored shortcut is a valid
  // empty string, which is kept instead of being replaced by the default.
  execute("INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES "
          "('live_profiles.allow_games_start_live', '1', 1), ('live_profiles.panic_shortcut', '\"\"', 1)");
  const auto odd = run(active_->load_settings());
  EXPECT_FALSE(odd->allow_games_start_live);
  EXPECT_EQ(odd->panic_shortcut, "");
}

// Runs refused and accepted inputs through the same service, so the list of runtime starts at the
// end shows which saves caused one.
TEST_F(ActiveServiceTest, SettingsSetChecksRangesAndRebuildsOnlyOnANewTimeout) {
  const auto input = [](std::uint64_t timeout, std::string shortcut) {
    return LpSettingsInput{true, timeout, std::move(shortcut), true};
  };
  // Each é takes two bytes in UTF-8, so this is 64 characters in 128 bytes. It must pass while one
  // more é must fail, which shows that the limit counts characters.
  const std::string two_byte_64 = [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "é";
    return s;
  }();
  struct Case {
    std::uint64_t timeout;
    std::string shortcut;
    std::string outcome;
  };
  // Timeouts are tried at both edges: 499 and 15001 fail, 500 and 15000 pass. A shortcut of blanks
  // fails under the same length rule as one that is too long, because trimming leaves nothing.
  const std::vector<Case> cases = {
      {499, "ctrl+x", "tts_timeout_ms range 500-15000"}, {15001, "ctrl+x", "tts_timeout_ms range 500-15000"},
      {3000, "   ", "panic_shortcut len 64"},           {3000, two_byte_64 + "é", "panic_shortcut len 64"},
      {500, two_byte_64, "ok"},                          {15000, "  ctrl+alt+p \t", "ok"},
  };
  for (const Case& c : cases) {
    auto saved = run(active_->save_settings(input(c.timeout, c.shortcut)));
    if (!saved) {
      // Each refused case breaks one rule, so exactly one field error is expected.
      ASSERT_EQ(saved.error().fields.size(), 1U);
      const auto& field = saved.error().fields[0];
      EXPECT_EQ(saved.error().code, "COMMON_VALIDATION_FAILED");
      EXPECT_EQ(field.field + " " + field.rule + " " + field.param, c.outcome) << c.timeout;
      continue;
    }
    EXPECT_EQ("ok", c.outcome) << c.timeout;
    EXPECT_EQ(saved->tts_timeout_ms, c.timeout);
    EXPECT_FALSE(saved->panic_shortcut_registered);
    EXPECT_TRUE(saved->allow_games_start_live);
  }
  // The last accepted case was saved with blanks and a tab around it, and reads back trimmed.
  EXPECT_EQ(run(active_->load_settings())->panic_shortcut, "ctrl+alt+p");
  // One start for each accepted timeout, in order; the four refused inputs caused none.
  EXPECT_EQ(runtime_port_.take_starts(), (std::vector<std::uint32_t>{500, 15000}));
  EXPECT_TRUE(active_->allow_games_start_live());

  // The timeout is still 15000 in both saves, so neither the new shortcut nor the changed
  // permission restarts the runtime.
  ASSERT_TRUE(run(active_->save_settings(input(15000, "x"))).has_value());
  ASSERT_TRUE(run(active_->save_settings(LpSettingsInput{false, 15000, "x", std::nullopt})).has_value());
  EXPECT_TRUE(runtime_port_.take_starts().empty());
  EXPECT_FALSE(active_->allow_games_start_live());
}

}  // namespace
}  // namespace active_service_test
}  // namespace qv::app::live_profiles
