// Tests of the built-in package: it passes the strict reader, and its kinds, designs and texts in
// the ten languages are the catalogue the agent ships.
#include "overlays/builtin_package.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_fixture.hpp"
#include "qv/json/json.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::overlays {
namespace builtin_package_test {
namespace {

using testing::builtin;

// The tests compare the size of each set of texts with the size of this list and then look up each
// code, which together allow these languages and no others. The order has no effect on the
// results.
const std::vector<std::string> kLanguages{"es", "en", "pt", "fr", "de", "it", "ca", "ja", "ru", "zh"};

TEST(BuiltinPackage, PassesTheStrictReader) {
  // The embedded text is parsed here step by step, apart from the shared package, so that a broken
  // manifest fails with the reader's own message.
  const auto document = json::read_text<json::Value>(embedded_manifest_text());
  // Both checks of this kind are assertions that end the test, since the next statement
  // dereferences the result.
  ASSERT_TRUE(document.has_value()) << document.error().message;
  const auto manifest = parse_manifest(*document);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().text;
  EXPECT_EQ(manifest->schema, "quorvane-overlays/v1");
  // The version is expected again in the package state below, so a new release of the package
  // changes both lines.
  EXPECT_EQ(manifest->version, "1.2.2");
  EXPECT_EQ(manifest->requirements.overlay_api, 2U);
  EXPECT_EQ(manifest->kinds.size(), 11U);
  // These are the 20 board designs and the 33 others that the design test lists one by one.
  EXPECT_EQ(manifest->styles.size(), 53U);

  // From here on the test looks at the loaded package, which adds the channel, the origin and the
  // disabled kinds to the manifest.
  const PackageState& package = builtin();
  EXPECT_EQ(package.version, "1.2.2");
  EXPECT_EQ(package.channel, "stable");
  EXPECT_EQ(package.source, PackageSource::Embedded);
  EXPECT_TRUE(package.disabled_kinds.empty());
  EXPECT_EQ(package.manifest.kinds.size(), 11U);
}

TEST(BuiltinPackage, KindsInCatalogueOrder) {
  // One row holds the expected values of one kind. Sources, actions and designs are kept in short
  // forms that the loop rebuilds from the manifest.
  struct Row {
    std::string_view id, name_en, icon, img, glyph;
    std::optional<CountCfg> count;
    std::string_view sources;  // source names in name order
    std::string_view actions;  // action ids in list order
    std::size_t designs;
  };
  // The designs add up to 73 although the manifest has 53 styles, because the 20 boards serve both
  // top_gifters and top_likes and are counted once for each.
  const Row rows[] = {
      {"top_gifters", "Top gifters", "gift", "gem", "\U0001F48E", CountCfg{1, 10, 5}, "board", "", 20},
      {"top_likes", "Top likes", "heart", "heart", "\u2764", CountCfg{1, 10, 5}, "board", "", 20},
      {"activity_feed", "Activity feed", "activity", "feed", "\u26A1", CountCfg{3, 10, 6}, "feed", "clear", 4},
      {"goal_bar", "Goal bar", "target", "goal", "\U0001F3AF", std::nullopt, "total", "reset", 4},
      {"last_event", "Latest event", "bell", "bell", "\U0001F514", std::nullopt, "last", "clear", 4},
      {"live_king", "Live king", "crown", "crown", "\U0001F451", std::nullopt, "board", "", 3},
      {"new_followers", "New followers", "user-plus", "follow", "\u2795", std::nullopt, "count last", "reset", 3},
      {"viewers", "Viewers", "eye", "eye", "\U0001F441", std::nullopt, "viewers", "", 3},
      {"chat_poll", "Chat poll", "vote", "poll", "\U0001F5F3", std::nullopt, "poll votes", "open add30 close reset", 4},
      {"team_battle", "Team battle", "swords", "battle", "\u2694", std::nullopt, "a b fight top_a top_b",
       "start pause resume add30 end reset", 4},
      {"timer", "Countdown and auction", "timer", "timer", "\u23F1", CountCfg{1, 10, 3}, "bids clock",
       "start pause resume add30 sub30 end reset", 4},
  };
  const Manifest& manifest = builtin().manifest;
  // The loop uses one index for both lists, so a difference in length has to stop the test before
  // it reads past the shorter one.
  ASSERT_EQ(manifest.kinds.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const Kind& kind = manifest.kinds[i];
    SCOPED_TRACE(std::string(row.id));
    EXPECT_EQ(kind.id, row.id);
    EXPECT_EQ(kind.texts.at("en").at("name"), row.name_en);
    EXPECT_EQ(kind.icon, row.icon);
    EXPECT_EQ(kind.img, row.img);
    EXPECT_EQ(kind.glyph, row.glyph);
    // The glyph must be a single Unicode scalar. A heart followed by a variation selector would
    // count as 2, and a kind without a glyph counts as 0; both fail.
    EXPECT_EQ(qv::text::scalar_count(kind.glyph.value_or("")), 1U);
    EXPECT_EQ(kind.count.has_value(), row.count.has_value());
    // The line above reports a count that exists on one side alone. This guard then keeps the test
    // from reading an empty optional.
    if (kind.count && row.count) {
      EXPECT_EQ(kind.count->min, row.count->min);
      EXPECT_EQ(kind.count->max, row.count->max);
      EXPECT_EQ(kind.count->initial, row.count->initial);
    }
    std::string sources;
    // Names are joined with single spaces, so new_followers gives "count last". The sources arrive
    // sorted by name, whereas the actions below keep the order in which the manifest lists them.
    for (const auto& [name, source] : kind.sources) sources += (sources.empty() ? "" : " ") + name;
    EXPECT_EQ(sources, row.sources);
    std::string actions;
    for (const Action& action : kind.actions) actions += (actions.empty() ? "" : " ") + action.id;
    EXPECT_EQ(actions, row.actions);
    std::size_t designs = 0;
    // Each style is searched for the kind's id. A style that named the same kind twice would add 2
    // and so exceed the expected number.
    for (const Style& style : manifest.styles) designs += std::count(style.kinds.begin(), style.kinds.end(), kind.id);
    EXPECT_EQ(designs, row.designs);
  }
}

TEST(BuiltinPackage, DesignsInManifestOrder) {
  struct Row {
    std::string_view id, name_en;
    std::uint32_t w, h;
  };
  // The boards are the first styles of the manifest, and each one serves both ranking kinds, so
  // the rows need no column for the kind.
  const Row boards[] = {
      {"neon", "Neon", 440, 680},     {"podium", "Podium", 520, 700},     {"glass", "Glass", 420, 650},
      {"blocks", "Blocks", 460, 760}, {"ticker", "Ticker", 1920, 84},     {"arcade", "Arcade", 720, 580},
      {"race", "Race", 960, 630},     {"bubbles", "Bubbles", 600, 600},   {"cards", "Cards", 1040, 560},
      {"league", "League", 600, 760}, {"manga", "Manga", 920, 600},       {"hud", "HUD", 460, 760},
      {"scroll", "Scroll", 520, 800}, {"vapor", "Vaporwave", 640, 640},   {"ocean", "Aquarium", 960, 560},
      {"orbit", "Galaxy", 700, 700},  {"stadium", "Stadium", 1600, 200},  {"notes", "Notes", 900, 600},
      {"spotlight", "Spotlight", 440, 250}, {"luxe", "Luxe", 320, 1100},
  };
  // The remaining styles serve one kind each, which the row names. Sizes are width and height, in
  // that order.
  struct Other {
    std::string_view id, name_en, kind;
    std::uint32_t w, h;
  };
  const Other others[] = {
      {"poll-bars", "Bars", "chat_poll", 520, 560},          {"view-chip", "Live chip", "viewers", 400, 84},
      {"view-card", "Card", "viewers", 420, 290},            {"view-big", "Big number", "viewers", 520, 230},
      {"king-throne", "Throne", "live_king", 360, 420},      {"poll-cards", "Cards", "chat_poll", 720, 440},
      {"king-banner", "Royal banner", "live_king", 640, 130}, {"king-medal", "Badge", "live_king", 300, 400},
      {"poll-orbs", "Orbs", "chat_poll", 600, 560},          {"poll-tv", "TV board", "chat_poll", 640, 540},
      {"tb-rope", "Tug of war", "team_battle", 760, 230},    {"tb-versus", "Versus", "team_battle", 720, 330},
      {"tb-towers", "Towers", "team_battle", 440, 560},      {"tb-meter", "Gauge", "team_battle", 560, 440},
      {"goal-tube", "Tube", "goal_bar", 720, 150},           {"goal-thermo", "Thermometer", "goal_bar", 260, 620},
      {"goal-ring", "Ring", "goal_bar", 360, 400},           {"goal-jar", "Jar", "goal_bar", 340, 460},
      {"follow-card", "Card", "new_followers", 520, 170},    {"follow-bar", "Rail", "new_followers", 760, 130},
      {"follow-badge", "Badge", "new_followers", 300, 340},  {"le-card", "Card", "last_event", 440, 200},
      {"le-ribbon", "Ribbon", "last_event", 760, 130},       {"le-comic", "Comic", "last_event", 500, 280},
      {"le-corner", "Corner", "last_event", 380, 90},        {"af-chat", "Chat", "activity_feed", 420, 340},
      {"af-marquee", "Strip", "activity_feed", 1600, 72},    {"af-stack", "Stack", "activity_feed", 400, 380},
      {"af-timeline", "Timeline", "activity_feed", 420, 460}, {"tm-digital", "LED scoreboard", "timer", 520, 420},
      {"tm-ring", "Ring", "timer", 380, 600},                {"tm-bar", "Bar", "timer", 800, 170},
      {"tm-gavel", "Gavel", "timer", 500, 640},
  };
  const std::vector<Style>& styles = builtin().manifest.styles;
  // The two tables together must cover the manifest exactly. This also bounds the indexes below:
  // with 20 boards and 33 others, the last style has index 52 and reads others[32].
  ASSERT_EQ(styles.size(), std::size(boards) + std::size(others));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const Style& style = styles[i];
    SCOPED_TRACE(style.id);
    if (i < std::size(boards)) {
      EXPECT_EQ(style.id, boards[i].id);
      EXPECT_EQ(style.name.at("en"), boards[i].name_en);
      EXPECT_EQ(style.w, boards[i].w);
      EXPECT_EQ(style.h, boards[i].h);
      // The kinds are compared as an ordered list, so swapping the two ids would fail as well.
      EXPECT_EQ(style.kinds, (std::vector<std::string>{"top_gifters", "top_likes"}));
    } else {
      // Subtracting the number of boards turns the manifest position into a position in the second
      // table: style 20 is "poll-bars", at index 0.
      const Other& other = others[i - std::size(boards)];
      EXPECT_EQ(style.id, other.id);
      EXPECT_EQ(style.name.at("en"), other.name_en);
      EXPECT_EQ(style.w, other.w);
      EXPECT_EQ(style.h, other.h);
      EXPECT_EQ(style.kinds, std::vector<std::string>{std::string(other.kind)});
    }
    // Name and description follow the same rule, so both are checked in one loop through pointers
    // to them.
    for (const LocalizedText* texts : {&style.name, &style.description}) {
      ASSERT_EQ(texts->size(), kLanguages.size());
      for (const std::string& language : kLanguages) EXPECT_FALSE(texts->at(language).empty()) << language;
    }
  }
}

// The placeholders ("{{n}}") a text uses.
std::set<std::string> placeholders(std::string_view text) {
  // A set ignores order and repetition, so a translation may move its placeholders to suit its
  // grammar and still compare equal.
  std::set<std::string> found;
  // The search goes on just after the opening braces, so several placeholders in one text are
  // found: "{{n}} / {{goal}}" gives "{{n}}" and "{{goal}}".
  for (std::size_t at = text.find("{{"); at != std::string_view::npos; at = text.find("{{", at + 2)) {
    const std::size_t end = text.find("}}", at);
    // An opening without a closing pair ends the scan, and the unfinished piece is not counted as
    // a placeholder.
    if (end == std::string_view::npos) break;
    // The length includes both pairs of braces: for "{{n}}" at 0 the closing pair is at 3, so 3 +
    // 2 - 0 takes all 5 characters.
    found.insert(std::string(text.substr(at, end + 2 - at)));
  }
  return found;
}

// The display texts of one kind: plain keys, and plural families that carry the forms "_one",
// "_few", "_many" and "_other" (the categories the ten languages use for whole numbers).
struct DisplayTexts {
  std::vector<std::string_view> keys;
  std::vector<std::string_view> plurals;
};

// Most keys are derived from the kind's own controls and actions, so a new field or option at once
// requires its texts in each language. Just the display texts have to be listed by hand.
std::set<std::string> expected_text_keys(const Kind& kind, const DisplayTexts& display) {
  // These four are required of each kind, whatever its controls.
  std::set<std::string> keys{"name", "hint", "title", "empty"};
  for (const Field& field : kind.controls.config) {
    // For the metric field of goal_bar this leads to "config.metric.label" and, through the
    // options, to "config.metric.options.likes" and its siblings.
    const std::string base = "config." + field.key + ".";
    keys.insert(base + "label");
    if (field.help) keys.insert(base + "help");
    // A unit that isn't translated must have no text: "diamantes" needs a unit key, while "s"
    // would make the same key a surplus one.
    if (field.unit && field.unit_i18n) keys.insert(base + "unit");
    for (const SelectOption& option : field.options) keys.insert(base + "options." + option.value);
  }
  for (const Action& action : kind.actions) keys.insert("actions." + action.id);
  for (const std::string_view key : display.keys) keys.insert(std::string(key));
  for (const std::string_view family : display.plurals) {
    // All four forms are required in each language, even where its grammar uses fewer. The family
    // "votes" stands for "votes_one", "votes_few", "votes_many" and "votes_other".
    for (const std::string_view form : {"_one", "_few", "_many", "_other"}) {
      keys.insert(std::string(family) + std::string(form));
    }
  }
  return keys;
}

TEST(BuiltinPackage, EveryKindHasItsTextsInTenLanguages) {
  // The first list of each row holds plain keys, the second plural families. "ev.like" may stand
  // in both, since the plain key and "ev.like_one" are different entries.
  const std::map<std::string_view, DisplayTexts> display{
      {"top_gifters", {{}, {"diamonds"}}},
      {"top_likes", {{}, {"likes"}}},
      {"activity_feed",
       {{"ev.gift", "ev.follow", "ev.share", "ev.subscribe", "ev.like", "ev.join", "type.gift", "type.follow",
         "type.share", "type.subscribe", "type.like", "type.join", "count_label"},
        {"ev.like", "months"}}},
      {"goal_bar", {{"goal_reached", "goal_n", "of", "metric_gift"}, {"done_n"}}},
      {"last_event",
       {{"ev.gift", "ev.follow", "ev.share", "ev.subscribe", "ev.like", "ev.join", "type.gift", "type.follow",
         "type.share", "type.subscribe"},
        {"ev.like", "months"}}},
      {"live_king", {{"challenger", "behind", "new_king"}, {}}},
      {"new_followers", {{"last", "goal", "of", "thanks"}, {"followers"}}},
      {"viewers", {{"now", "peak", "unique"}, {"viewers"}}},
      {"chat_poll", {{"how", "closed", "winner", "open", "paused", "tie"}, {"votes"}}},
      {"team_battle", {{"wins", "tie", "vs", "type", "mvp", "paused", "goal"}, {}}},
      {"timer",
       {{"auction_title", "paused", "ended", "sold", "winner", "bid", "no_bids", "extra", "leading", "min_bid",
         "count_label"},
        {"bids"}}},
  };
  for (const Kind& kind : builtin().manifest.kinds) {
    SCOPED_TRACE(kind.id);
    // A kind without a row ends the test with a plain failure here, before at() could throw.
    ASSERT_EQ(display.count(kind.id), 1U);
    const std::set<std::string> expected = expected_text_keys(kind, display.at(kind.id));
    ASSERT_EQ(kind.texts.size(), kLanguages.size());
    // Spanish serves as the reference for placeholders. A key that Spanish lacks makes the lookup
    // below throw, which also fails the test.
    const auto& spanish = kind.texts.at("es");
    for (const std::string& language : kLanguages) {
      ASSERT_EQ(kind.texts.count(language), 1U) << language;
      const auto& texts = kind.texts.at(language);
      std::set<std::string> keys;
      for (const auto& [key, text] : texts) {
        keys.insert(key);
        EXPECT_FALSE(text.empty()) << language << " " << key;
        // Each translation must use the same placeholders as the Spanish text, so none can drop a
        // value such as "{{n}}" or misspell its name.
        EXPECT_EQ(placeholders(text), placeholders(spanish.at(key))) << language << " " << key;
      }
      // Comparing sets shows missing and surplus keys alike, so a text left behind after its field
      // was removed is found too.
      EXPECT_EQ(keys, expected) << language;
    }
  }
}

// Russian whole numbers take three forms (1 голос, 2 голоса, 5 голосов) and English two: a plural
// family that repeats one text across those forms shows a wrong word for some counts.
TEST(BuiltinPackage, PluralFamiliesDistinguishTheirForms) {
  for (const Kind& kind : builtin().manifest.kinds) {
    const auto& russian = kind.texts.at("ru");
    const auto& english = kind.texts.at("en");
    for (const auto& [key, text] : russian) {
      // Families are recognised by their "_one" form, so they need no list here. The other forms
      // are then looked up by name, and one that is absent throws and fails the test.
      if (!key.ends_with("_one")) continue;
      // The suffix "_one" has 4 characters, so "votes_one" leaves "votes".
      const std::string family = key.substr(0, key.size() - 4);
      SCOPED_TRACE(kind.id + " " + family);
      EXPECT_NE(text, russian.at(family + "_few"));
      EXPECT_NE(text, russian.at(family + "_many"));
      // With the two checks above, this compares each pair of the three Russian forms. The
      // "_other" form is left out, since whole numbers don't use it in Russian.
      EXPECT_NE(russian.at(family + "_few"), russian.at(family + "_many"));
      // English is held to a difference between "_one" and "_other" alone; its "_few" and "_many"
      // may repeat the plural.
      EXPECT_NE(english.at(key), english.at(family + "_other"));
    }
  }
}

}  // namespace
}  // namespace builtin_package_test
}  // namespace qv::app::overlays
