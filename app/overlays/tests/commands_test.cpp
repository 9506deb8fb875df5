// Tests of the overlay commands over the built-in package, with in-memory settings.
#include "overlays/commands.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "overlays/pkg.hpp"
#include "overlays/tests/service_fixture.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::app::overlays {
namespace commands_test {
namespace {

using testing::ServiceFixture;

// Runs the overlay commands against a service whose settings live in memory, then compares the
// returned view or error, the stored list read back and the list the service holds. An overlay
// with id 0 asks for a new entry, while any other id edits that entry. The class fixture starts
// from a loaded list, and store() plants another one and reloads it, because the service works
// from its loaded copy. Tests of failed loads build their own fixture instead, since SetUp demands
// a load that succeeds.
Overlay make(std::uint32_t id, std::string kind = "viewers", std::string style = "view-chip", std::uint8_t count = 3) {
  Overlay overlay;
  overlay.id = id;
  overlay.name = "Mi overlay";
  overlay.kind = std::move(kind);
  overlay.style = std::move(style);
  overlay.title = "Título";
  overlay.count = count;
  return overlay;
}

// Reduces a list to its ids in list order, so one comparison checks membership, position and
// repeats together.
std::vector<std::uint32_t> ids(const std::vector<Overlay>& list) {
  std::vector<std::uint32_t> out;
  for (const Overlay& overlay : list) out.push_back(overlay.id);
  return out;
}

// A field error's field, or "" when the outcome is not a validation error.
template <class Result>
std::string refused_field(const Result& outcome) {
  // Success is tested first because error() may be read only when there is no value. Two field
  // errors also give "", so a match with a non-empty name means exactly one field was refused. The
  // two checks below record a failure but still let the field be returned.
  if (outcome || outcome.error().code != "COMMON_VALIDATION_FAILED" || outcome.error().fields.size() != 1) return "";
  EXPECT_EQ(outcome.error().fields[0].rule, "invalid");
  EXPECT_EQ(outcome.error().fields[0].param, "");
  return outcome.error().fields[0].field;
}

class OverlayCommands : public ::testing::Test {
 protected:
  // An edit fails while the stored list cannot be read, so the load must succeed first; a failed
  // ASSERT in SetUp skips the test body.
  void SetUp() override { ASSERT_EQ(fx.run(fx.service->load_list()), ListLoad::Loaded); }

  // Puts the list straight into the settings map, which leaves the write counter alone, then
  // reloads so that the service sees it. A failed ASSERT leaves only this helper: the calling test
  // goes on, already marked as failed.
  void store(const std::vector<Overlay>& list) {
    fx.settings->values[std::string(kOverlaysKey)] = stored_overlay_list(list);
    ASSERT_EQ(fx.run(fx.service->load_list()), ListLoad::Loaded);
  }
  // Runs the coroutine to its end before returning, so the settings can be inspected at once.
  ViewResult save(Overlay overlay) { return fx.run(overlays_save(SaveArgs{std::move(overlay)}, *fx.service)); }
  // Reads the settings and not the service, so it shows what the next load would find. A missing
  // value and an unreadable one both come back as an empty list.
  std::vector<Overlay> stored() {
    const auto value = fx.settings->value(std::string(kOverlaysKey));
    return value ? read_overlay_list(*value).value_or(std::vector<Overlay>{}) : std::vector<Overlay>{};
  }

  ServiceFixture fx;
};

// A new id is the largest in use plus one, or 1 for an empty list. With 3 and 7 stored the next is
// 8; the gap at 4 is not filled.
TEST_F(OverlayCommands, NewIdsFollowTheLargestAndAppendLast) {
  ASSERT_TRUE(save(make(0)));
  EXPECT_EQ(ids(stored()), std::vector<std::uint32_t>{1});
  store({make(3), make(7)});
  const ViewResult view = save(make(0));
  ASSERT_TRUE(view) << view.error().code;
  EXPECT_EQ(ids(stored()), (std::vector<std::uint32_t>{3, 7, 8}));
  EXPECT_EQ((*view)["items"][2]["id"], 8);
  // The copy in memory and the stored one must agree after a save, or a reload would change what
  // the service shows.
  EXPECT_EQ(fx.service->overlays(), stored());
}

// Saving an existing id replaces the entry where it stands: 7 stays between 3 and 9 instead of
// moving to the end.
TEST_F(OverlayCommands, ASavedIdKeepsItsPlace) {
  store({make(3), make(7), make(9)});
  Overlay changed = make(7);
  changed.title = "Otro";
  ASSERT_TRUE(save(changed));
  EXPECT_EQ(ids(stored()), (std::vector<std::uint32_t>{3, 7, 9}));
  EXPECT_EQ(stored()[1].title, "Otro");
}

// Twenty overlays fill the list. A new one is then refused for "limit", but id 21, which matches
// no entry, is refused for "id", so the full list does not hide the unknown id.
TEST_F(OverlayCommands, RefusalsStoreNothing) {
  std::vector<Overlay> twenty;
  for (std::uint32_t id = 1; id <= 20; ++id) twenty.push_back(make(id));
  store(twenty);
  // Taken after store(), so the comparison below covers just the two refused saves.
  const int writes = fx.settings->writes[std::string(kOverlaysKey)];
  EXPECT_EQ(refused_field(save(make(0))), "limit");
  EXPECT_EQ(refused_field(save(make(21))), "id");
  EXPECT_EQ(fx.settings->writes[std::string(kOverlaysKey)], writes);

  // A list of one is far below twenty, so this refusal comes from running out of ids, although it
  // names the same field.
  store({make(std::numeric_limits<std::uint32_t>::max())});
  EXPECT_EQ(refused_field(save(make(0))), "limit");  // the next id would wrap to 0, "new"
  EXPECT_EQ(ids(stored()), std::vector<std::uint32_t>{std::numeric_limits<std::uint32_t>::max()});
}

// The cases share one list. Refused ones add nothing to it, so the limit on new overlays cannot
// interfere.
TEST_F(OverlayCommands, SaveChecksAndNormalises) {
  struct Case {
    std::string what;
    Overlay overlay;
    std::string field;  // "" when the save passes
  };
  // Takes the overlay by value, so a case changes its own copy and its row stays a single
  // expression.
  auto with = [](Overlay overlay, auto change) {
    change(overlay);
    return overlay;
  };
  // "neon" is a real design, as the top_gifters row with count 10 shows, yet viewers refuses it: a
  // design has to support the kind. For top_gifters a count of 0 or 11 is an error, whereas
  // viewers has such counts clamped. "#12345g" has the right length, so its last digit is what
  // fails.
  const std::vector<Case> cases = {
      {"unknown kind", make(0, "nope", "view-chip"), "kind"},
      {"design without the kind", make(0, "viewers", "neon"), "style"},
      {"unknown design", make(0, "viewers", "nope"), "style"},
      {"bounded count 0", make(0, "top_gifters", "neon", 0), "count"},
      {"bounded count 11", make(0, "top_gifters", "neon", 11), "count"},
      {"bounded count 10", make(0, "top_gifters", "neon", 10), ""},
      {"short accent", with(make(0), [](Overlay& o) { o.accent = "#abc"; }), "accent"},
      {"accent not hex", with(make(0), [](Overlay& o) { o.accent = "#12345g"; }), "accent"},
      {"bad parameter", with(make(0), [](Overlay& o) { o.params["show_peak"] = "yes"; }), "params.show_peak"},
      {"unknown parameter", with(make(0), [](Overlay& o) { o.params["zzz"] = 1; }), "params.zzz"},
  };
  for (const Case& c : cases) {
    const ViewResult outcome = save(c.overlay);
    if (c.field.empty()) {
      EXPECT_TRUE(outcome) << c.what;
    } else {
      // A save that passes by mistake gives "" here, which differs from the expected field, so it
      // fails the test too.
      EXPECT_EQ(refused_field(outcome), c.field) << c.what;
    }
  }
}

TEST_F(OverlayCommands, StoredFormIsNormalised) {
  // A count outside 1 to 10 is clamped for viewers: 200 is stored as 10, and the 0 further down as
  // 1.
  Overlay overlay = make(0, "viewers", "view-chip", 200);
  // Trimming has to come before the cut to 40 characters. Cutting first would keep the two leading
  // spaces and leave 38 letters after the trim.
  overlay.name = "  " + std::string(50, 'n') + "  ";
  // U+3000 is the ideographic space, so the trim must know Unicode white space and not just ASCII
  // blanks.
  overlay.title = "\u3000Título\u3000";
  overlay.accent = " #A1B2C3 ";
  overlay.params["show_unique"] = true;
  ASSERT_TRUE(save(overlay));
  Overlay zero = make(0, "viewers", "view-chip", 0);
  // An accent of blanks counts as no accent and is stored as absent, instead of failing the colour
  // check.
  zero.accent = "   ";
  ASSERT_TRUE(save(zero));

  const std::vector<Overlay> list = stored();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, std::string(40, 'n'));
  EXPECT_EQ(list[0].title, "Título");
  EXPECT_EQ(list[0].accent, "#a1b2c3");
  EXPECT_EQ(list[0].count, 10);
  EXPECT_EQ(list[1].count, 1);
  EXPECT_EQ(list[1].accent, std::nullopt);
  // One entry per control field of the kind, defaults filled in.
  EXPECT_EQ(json::Value(list[0].params), (json::Value{{"show_chart", true}, {"show_peak", true}, {"show_unique", true}}));
  EXPECT_EQ(json::Value(list[1].params), (json::Value{{"show_chart", true}, {"show_peak", true}, {"show_unique", false}}));
  // The stored form lists the keys in byte order, the absent accent as null.
  EXPECT_EQ(json::to_text(json::to_ordered((*fx.settings->value(std::string(kOverlaysKey)))[1])).substr(0, 23),
            R"({"accent":null,"count":)");
}

// Deleting an id that is not in the list succeeds and still writes once, with the same ids as
// before, so repeating a delete is no error.
TEST_F(OverlayCommands, DeleteRewritesTheListEvenForAnUnknownId) {
  store({make(3), make(7)});
  const int writes = fx.settings->writes[std::string(kOverlaysKey)];
  ASSERT_TRUE(fx.run(overlays_delete(IdArgs{5}, *fx.service)));
  EXPECT_EQ(fx.settings->writes[std::string(kOverlaysKey)], writes + 1);
  EXPECT_EQ(ids(stored()), (std::vector<std::uint32_t>{3, 7}));
  const ViewResult view = fx.run(overlays_delete(IdArgs{3}, *fx.service));
  ASSERT_TRUE(view);
  EXPECT_EQ(ids(stored()), std::vector<std::uint32_t>{7});
  EXPECT_EQ((*view)["items"].size(), 1u);
}

// The flag blocks saving and acting, while listing and deleting go on working.
TEST_F(OverlayCommands, FlagOffRefusesSaveAndActionOnly) {
  store({make(3)});
  // Resolving while the flag is still on means the empty results further down are the flag's
  // doing.
  fx.service->resync();
  fx.flags->set(kOverlaysFlag, false);
  const ViewResult saved = save(make(0));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, "COMMON_FEATURE_DISABLED");
  const SnapshotResult acted = overlays_action(ActionArgs{3, "reset"}, *fx.service);
  ASSERT_FALSE(acted);
  EXPECT_EQ(acted.error().code, "COMMON_FEATURE_DISABLED");

  const ViewResult listed = overlays_list(*fx.service);
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["enabled"], false);
  EXPECT_EQ((*listed)["items"].size(), 1u);
  // State answers with a successful null here, where an action answers with an error.
  EXPECT_EQ(*overlays_state(IdArgs{3}, *fx.service), json::Value(nullptr));
  EXPECT_EQ(fx.service->get(3), std::nullopt);
  // The served list is empty although the stored one still holds overlay 3: the flag hides
  // overlays without removing them.
  EXPECT_TRUE(fx.service->list().empty());
  ASSERT_TRUE(fx.run(overlays_delete(IdArgs{3}, *fx.service)));
  EXPECT_TRUE(stored().empty());
}

// The list in memory may take the new overlay only if the write succeeds. Otherwise the service
// would show overlay 4, which a reload would lose.
TEST_F(OverlayCommands, StoreFailureLeavesTheListInMemory) {
  store({make(3)});
  fx.settings->fail_set.insert(std::string(kOverlaysKey));
  const ViewResult outcome = save(make(0));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "COMMON_INTERNAL");
  EXPECT_EQ(ids(fx.service->overlays()), std::vector<std::uint32_t>{3});
}

// Covers a read that fails and a value that is read but is no valid overlay list. Both must block
// edits: a save that started from an empty list would replace the stored overlays with the new one
// alone.
TEST(OverlayListLoad, AnUnreadableStoredListIsNeverOverwritten) {
  for (const bool read_fails : {true, false}) {
    ServiceFixture fx;
    const json::Value kept = json::Value::parse(R"([{"id": 4, "name": "x"}, {"broken": true}])");
    fx.settings->values[std::string(kOverlaysKey)] = kept;
    if (read_fails) fx.settings->fail_get.insert(std::string(kOverlaysKey));
    log::ScopedCapture logs;
    EXPECT_EQ(fx.run(fx.service->load_list()), read_fails ? ListLoad::ReadFailed : ListLoad::Unreadable);
    // Counted before the edits below, because an edit tries to read the list again and could log
    // the event again.
    EXPECT_EQ(logs.count("overlays.load_failed"), 1u);
    const ViewResult saved = fx.run(overlays_save(SaveArgs{make(0)}, *fx.service));
    const ViewResult deleted = fx.run(overlays_delete(IdArgs{4}, *fx.service));
    ASSERT_FALSE(saved);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(saved.error().code, "COMMON_INTERNAL");
    EXPECT_EQ(deleted.error().code, "COMMON_INTERNAL");
    EXPECT_EQ(fx.settings->writes[std::string(kOverlaysKey)], 0);
    EXPECT_EQ(fx.settings->values[std::string(kOverlaysKey)], kept);
  }
}

TEST(OverlayListLoad, AnEditReadsTheListAgainOnceTheStoreAnswers) {
  ServiceFixture fx;
  fx.settings->values[std::string(kOverlaysKey)] = stored_overlay_list({make(4)});
  fx.settings->fail_get.insert(std::string(kOverlaysKey));
  EXPECT_EQ(fx.run(fx.service->load_list()), ListLoad::ReadFailed);
  // The edit makes its own attempt to read the list, which fails as well, so the save is refused.
  EXPECT_FALSE(fx.run(overlays_save(SaveArgs{make(0)}, *fx.service)));
  // The store answers again: an edit refused for its id (no overlay 9) still reads the list, whose
  // overlays are then served, and the next save appends to it.
  fx.settings->fail_get.clear();
  EXPECT_FALSE(fx.run(overlays_save(SaveArgs{make(9)}, *fx.service)));
  // This test makes no call to resync(), so a filled list here shows that the edit resolved the
  // overlays too.
  EXPECT_EQ(fx.service->list().size(), 1u);
  const ViewResult saved = fx.run(overlays_save(SaveArgs{make(0)}, *fx.service));
  ASSERT_TRUE(saved) << saved.error().code;
  EXPECT_EQ(ids(fx.service->overlays()), (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(fx.service->list().size(), 2u);
}

// A save reads the list, picks the next id and writes the list back. If two overlapped, both could
// pick the same id and one overlay would be lost, so exactly 1 to 12 in order means that they took
// turns.
TEST_F(OverlayCommands, ConcurrentSavesAndResyncsLoseNothing) {
  std::vector<async::TaskHandle> tasks;
  for (int i = 0; i < 12; ++i) {
    // The lambda captures nothing and gets the service as a parameter. A coroutine keeps its
    // parameters in its own frame, whereas captures would stay in the lambda object, which is gone
    // when this statement ends.
    tasks.push_back(fx.runtime.spawn([](OverlayService& service) -> boost::asio::awaitable<void> {
      auto pending = overlays_save(SaveArgs{make(0)}, service);  // named: GCC 12 and awaited temporaries
      static_cast<void>(co_await std::move(pending));
    }(*fx.service)));
    tasks.push_back(fx.runtime.spawn([](OverlayService& service) -> boost::asio::awaitable<void> {
      service.resync();
      co_return;
    }(*fx.service)));
  }
  // The tasks refer to the fixture's service, so they must finish before the checks and before the
  // fixture is destroyed.
  for (const async::TaskHandle& task : tasks) task.wait();
  const std::vector<std::uint32_t> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(ids(stored()), all);
  // The resolved list is the one of the last list, whichever resync finished last.
  std::vector<std::uint32_t> resolved;
  for (const OverlayView& view : fx.service->list()) resolved.push_back(view.id);
  EXPECT_EQ(resolved, all);
}

TEST_F(OverlayCommands, ActionsAndState) {
  store({make(3, "timer", "tm-digital", 3), make(4, "viewers", "view-chip")});
  fx.service->resync();
  struct Case {
    std::string what;
    std::uint32_t id;
    std::string action;
    std::string code;   // "" when it passes
    std::string field;  // for a validation error
  };
  // An unknown overlay is "not found", while a bad action on a known overlay is a validation
  // error. Overlay 4 refuses "reset" in the same way as an unknown name, since its kind has no
  // actions.
  const std::vector<Case> cases = {
      {"unknown overlay", 9, "start", "COMMON_NOT_FOUND", ""},
      {"unknown action", 3, "explode", "COMMON_VALIDATION_FAILED", "action"},
      {"kind without actions", 4, "reset", "COMMON_VALIDATION_FAILED", "action"},
      {"a timer action", 3, "start", "", ""},
  };
  for (const Case& c : cases) {
    // Actions and state return their result directly, so there is no coroutine to run as with save
    // and delete.
    const SnapshotResult outcome = overlays_action(ActionArgs{c.id, c.action}, *fx.service);
    if (c.code.empty()) {
      ASSERT_TRUE(outcome) << c.what << ": " << outcome.error().code;
      EXPECT_EQ((*outcome)["id"], c.id) << c.what;
    } else {
      ASSERT_FALSE(outcome) << c.what;
      EXPECT_EQ(outcome.error().code, c.code) << c.what;
      if (!c.field.empty()) {
        EXPECT_EQ(refused_field(outcome), c.field) << c.what;
      }
    }
  }
  // Only the last case reached the link; the three refused ones were stopped before it.
  ASSERT_EQ(fx.link->ran.size(), 1u);
  EXPECT_EQ(fx.link->ran[0].first, 3u);
  EXPECT_FALSE(fx.link->ran[0].second.empty());

  // From here on the link itself refuses. The caller gets the same field error as for an unknown
  // action, and the failure is logged once.
  fx.link->action_error = "orden inválida: sin fuente";
  log::ScopedCapture logs;
  EXPECT_EQ(refused_field(overlays_action(ActionArgs{3, "pause"}, *fx.service)), "action");
  EXPECT_EQ(logs.count("overlays.action.failed"), 1u);

  EXPECT_EQ(*overlays_state(IdArgs{3}, *fx.service), (json::Value{{"id", 3}}));
  EXPECT_EQ(*overlays_state(IdArgs{9}, *fx.service), json::Value(nullptr));
}

TEST(OverlayCommandsWithoutLocalApi, ActionIsNotFoundAndStateNull) {
  ServiceFixture fx(false);
  ASSERT_EQ(fx.run(fx.service->load_list()), ListLoad::Loaded);
  // The first overlay of an empty list gets id 1, which the calls below rely on.
  ASSERT_TRUE(fx.run(overlays_save(SaveArgs{make(0, "timer", "tm-digital")}, *fx.service)));
  // The overlay exists and "start" is valid for its kind, yet the answer is the one for an unknown
  // overlay.
  const SnapshotResult acted = overlays_action(ActionArgs{1, "start"}, *fx.service);
  ASSERT_FALSE(acted);
  EXPECT_EQ(acted.error().code, "COMMON_NOT_FOUND");
  EXPECT_EQ(*overlays_state(IdArgs{1}, *fx.service), json::Value(nullptr));
  // The resolve still fills the resolved list; the port is the default one.
  EXPECT_EQ(fx.service->list().size(), 1u);
  EXPECT_EQ((*overlays_list(*fx.service))["port"], 17920);
}

}  // namespace
}  // namespace commands_test
}  // namespace qv::app::overlays
