// Tests of the capture status view and its JSON form.
#include "qv/tiktok_capture/capture_status.hpp"

#include <gtest/gtest.h>

#include "qv/json/writer.hpp"

namespace qv::tiktok_capture {
namespace capture_status_test {
namespace {

// Turns a status into its JSON text, so that the tests compare the whole document, including key
// order and nulls, instead of single fields. The view takes the status and a separate
// observer_allowed flag, which the status itself does not hold. The last test fixes the texts of
// the three enums by their numeric values.
std::string view_json(const CaptureStatus& status, bool observer_allowed) {
  return json::to_text(json::write(CaptureStatusView::from(status, observer_allowed)));
}

TEST(CaptureStatusView, EmptySnapshotHasEveryKeyInOrder) {
  // Unset values are written as null, not left out, so a reader of the JSON finds the same keys in
  // any state.
  EXPECT_EQ(view_json(CaptureStatus{}, false),
            R"({"state":"idle","observer":false,"uniqueId":null,"account":null,"live":null,)"
            R"("counters":{"diamonds":0,"gifts":0,"likes":0,"comments":0,"viewers":0,"follows":0,"shares":0,"subscribes":0},)"
            R"("reconnectAttempt":0,"maxReconnects":3,"lastError":null,"noSessionWarning":false,"observerAllowed":false,)"
            R"("ownership":null})");
}

TEST(CaptureStatusView, FullSnapshot) {
  CaptureStatus status;
  status.unique_id = "rosa.fan";
  status.account = TikTokAccount{"6800000000000000001", "rosa.fan", "Rosa"};
  // The start time is in milliseconds since 1970: the final 500 becomes ".500" in startedAt. The
  // live's observer flag is separate from the one of the status.
  status.live = LiveInfo{"7300000000000000001", "rosa.fan",
                         *text::Uuid::parse_canonical("01890a5d-ac96-774b-bcce-b302099a8057"),
                         1'797'268'805'500, true};
  status.last_error = "user_stop";
  // The missing unique id must appear as null inside the object, while the other two names keep
  // their values.
  status.ownership = OwnershipRecord{OwnershipResult::Mismatch, std::nullopt, "linked", "presented"};
  // Eight different numbers, so two counters swapped on the way to the JSON would show.
  status.counters = {10, 2, 300, 4, 55, 6, 7, 8};
  status.observer = true;
  status.no_session_warning = true;
  status.state = CaptureState::Streaming;
  status.reconnect_attempt = 2;
  EXPECT_EQ(view_json(status, true),
            R"({"state":"streaming","observer":true,"uniqueId":"rosa.fan",)"
            R"("account":{"userId":"6800000000000000001","uniqueId":"rosa.fan","nickname":"Rosa"},)"
            R"("live":{"liveId":"01890a5d-ac96-774b-bcce-b302099a8057","roomId":"7300000000000000001",)"
            R"("uniqueId":"rosa.fan","observer":true,"startedAt":"2026-12-14T17:20:05.500+00:00"},)"
            R"("counters":{"diamonds":10,"gifts":2,"likes":300,"comments":4,"viewers":55,"follows":6,"shares":7,"subscribes":8},)"
            R"("reconnectAttempt":2,"maxReconnects":3,"lastError":"user_stop","noSessionWarning":true,"observerAllowed":true,)"
            R"("ownership":{"result":"mismatch","uniqueId":null,"linkedUniqueId":"linked","presentedUniqueId":"presented"}})");
}

TEST(CaptureStatusView, StartTimeOnAWholeSecondHasNoFraction) {
  CaptureStatus status;
  // The same second as in the full snapshot, but ending in 000: the fraction disappears instead of
  // being written as ".000".
  status.live = LiveInfo{"1", "a", text::Uuid(), 1'797'268'805'000, false};
  EXPECT_EQ(CaptureStatusView::from(status, false).live->started_at, "2026-12-14T17:20:05+00:00");
}

TEST(CaptureNames, StatesReasonsAndResultsInOrder) {
  // Listed in the enum's numeric order, so a state inserted in the middle shifts those after it
  // and fails here. A state added at the end needs a new entry and a higher bound in the loop.
  const char* states[] = {"idle",           "locating_chrome", "launching",  "checking_session",
                          "needs_login",    "verifying_ownership", "waiting_for_live", "connecting",
                          "streaming",      "paused",          "reconnecting", "ended"};
  for (std::uint8_t i = 0; i < 12; ++i) EXPECT_EQ(as_str(static_cast<CaptureState>(i)), states[i]);
  const char* reasons[] = {"user_stop",          "live_ended", "browser_closed",   "chrome_crashed", "login_timeout",
                           "ownership_mismatch", "not_live",   "chrome_not_found", "launch_failed"};
  // The same rule holds for the 9 reasons, and for the 6 results below.
  for (std::uint8_t i = 0; i < 9; ++i) EXPECT_EQ(as_str(static_cast<EndReason>(i)), reasons[i]);
  const char* results[] = {"verified", "verified_cached", "manual_unverified", "mismatch", "taken", "unavailable"};
  for (std::uint8_t i = 0; i < 6; ++i) EXPECT_EQ(as_str(static_cast<OwnershipResult>(i)), results[i]);
}

}  // namespace
}  // namespace capture_status_test
}  // namespace qv::tiktok_capture
