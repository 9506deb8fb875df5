// Tests of the published update state's JSON form.
#include "qv/updates_core/update_state.hpp"

#include <gtest/gtest.h>

#include "qv/json/value.hpp"

namespace qv::updates_core {
namespace update_state_test {
namespace {

// The whole text is compared, so renaming, reordering or dropping a key fails here. Empty
// optionals are written as null instead of being left out, and a default state is idle with
// automatic checks on.
TEST(UpdateStateJson, FreshStateHasEveryKeyInOrder) {
  UpdateState state;
  state.current_version = "0.1.44153";
  EXPECT_EQ(qv::json::to_text(state_json(state)),
            R"({"current_version":"0.1.44153","last_check_at":null,"auto_check":true,"live_active":false,)"
            R"("state":{"kind":"idle"},"banner_version":null,"updated_version":null,"mandatory":null})");
}

// The key set depends on the kind: version and pub_date for an offer, received and total for
// progress, error for a failure, and kind alone for checking and up to date.
TEST(UpdateStateJson, EachPhaseCarriesOnlyItsOwnKeys) {
  struct Case {
    UpdatePhase phase;
    const char* json;
  };
  // An unknown date or total stays as a null key. The largest unsigned 64-bit count must appear
  // digit for digit, without a detour through a signed or floating type, and it is not clamped to
  // the total of 5000. Version text such as "1" passes through without being parsed as a triple.
  const Case cases[] = {
      {UpdatePhase::of(PhaseKind::Checking), R"({"kind":"checking"})"},
      {UpdatePhase::of(PhaseKind::UpToDate), R"({"kind":"up_to_date"})"},
      {UpdatePhase::available("0.1.45000", std::nullopt), R"({"kind":"available","version":"0.1.45000","pub_date":null})"},
      {UpdatePhase::available("0.1.45000", "2026-03-01T12:00:00.000Z"),
       R"({"kind":"available","version":"0.1.45000","pub_date":"2026-03-01T12:00:00.000Z"})"},
      {UpdatePhase::progress(PhaseKind::Downloading, "0.1.45000", 1048576, std::nullopt),
       R"({"kind":"downloading","version":"0.1.45000","received":1048576,"total":null})"},
      {UpdatePhase::progress(PhaseKind::DownloadPaused, "0.1.45000", 18446744073709551615ULL, 5000),
       R"({"kind":"download_paused","version":"0.1.45000","received":18446744073709551615,"total":5000})"},
      {UpdatePhase::with_version(PhaseKind::Installing, "1"), R"({"kind":"installing","version":"1"})"},
      {UpdatePhase::with_version(PhaseKind::DeferredLive, "1"), R"({"kind":"deferred_live","version":"1"})"},
      {UpdatePhase::with_version(PhaseKind::Postponed, "1"), R"({"kind":"postponed","version":"1"})"},
      {UpdatePhase::with_version(PhaseKind::Downloaded, "1"), R"({"kind":"downloaded","version":"1"})"},
      {UpdatePhase::failed(UpdateFailure::Signature), R"({"kind":"error","error":"signature"})"},
      {UpdatePhase::failed(UpdateFailure::UnsupportedPlatform), R"({"kind":"error","error":"unsupported_platform"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::json::to_text(phase_json(c.phase)), c.json);
  }
}

// Fills the members that the fresh state leaves empty, so each is seen both as null and with a
// value. Times are texts and are expected back unchanged.
TEST(UpdateStateJson, MandatoryViewAndOptionalMembers) {
  UpdateState state;
  state.current_version = "0.1.44153";
  state.last_check_at = "2026-03-01T09:30:12.345Z";
  state.auto_check = false;
  state.live_active = true;
  state.banner_version = "0.1.45000";
  state.updated_version = "0.1.44153";
  // Filled by position: minimum version, latest version, live deadline, retry seconds. Once the
  // view is set, its empty members are null inside the object, whereas an unset view makes
  // `mandatory` itself null.
  state.mandatory = MandatoryView{"0.1.45000", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(qv::json::to_text(state_json(state)),
            R"({"current_version":"0.1.44153","last_check_at":"2026-03-01T09:30:12.345Z","auto_check":false,)"
            R"("live_active":true,"state":{"kind":"idle"},"banner_version":"0.1.45000","updated_version":"0.1.44153",)"
            R"("mandatory":{"min_version":"0.1.45000","latest_version":null,"live_deadline_at":null,"retry_secs":null}})");
  // Valid only because the view was set above. The retry time must come out as a JSON number, not
  // as text.
  state.mandatory->retry_secs = 60;
  EXPECT_EQ(state_json(state)["mandatory"]["retry_secs"], 60);
  // A notice has the version and date of an offer but no `kind` key.
  EXPECT_EQ(qv::json::to_text(notice_json("0.1.45000", std::nullopt)), R"({"version":"0.1.45000","pub_date":null})");
}

}  // namespace
}  // namespace update_state_test
}  // namespace qv::updates_core
