// Tests of the notice decisions for automatic and manual checks.
#include "qv/updates_core/notice_rules.hpp"

#include <gtest/gtest.h>

namespace qv::updates_core {
namespace notice_rules_test {
namespace {

// Tests the choice of what to do once an update is known. decide_auto_notice turns a set of facts
// into a decision, and auto_notice_phase derives from that decision and the same facts the phase
// to show, if there is one. A manual check has its own function, in which an earlier postponement
// comes first. postponed_matches tells whether a postponed version is the one on offer.
constexpr auto On = AutoUpdateFlag::On;
constexpr auto Off = AutoUpdateFlag::Off;
constexpr auto Unavailable = AutoUpdateFlag::Unavailable;

TEST(NoticeRules, AutomaticDecisionAndItsPhase) {
  const std::optional<std::string> date = "2026-03-01T12:00:00.000Z";
  // Of the four phases this one alone carries the date.
  const auto available = UpdatePhase::available("0.1.45000", date);
  const auto postponed = UpdatePhase::with_version(PhaseKind::Postponed, "0.1.45000");
  const auto deferred = UpdatePhase::with_version(PhaseKind::DeferredLive, "0.1.45000");
  const auto downloaded = UpdatePhase::with_version(PhaseKind::Downloaded, "0.1.45000");
  struct Case {
    NoticeFacts facts;
    NoticeDecision decision;
    // nullopt means that the decision brings no phase of its own.
    std::optional<UpdatePhase> phase;
  };
  // facts: flag, live, shown, postponed, downloaded
  const Case cases[] = {
      {{Off, false, false, false, false}, NoticeDecision::BannerAndDialog, std::nullopt},
      {{Unavailable, false, false, false, false}, NoticeDecision::BannerAndDialog, std::nullopt},
      {{Unavailable, false, true, false, false}, NoticeDecision::BannerOnly, available},
      {{Off, false, false, true, false}, NoticeDecision::BannerOnly, postponed},
      {{Off, false, true, true, true}, NoticeDecision::BannerOnly, postponed},
      {{On, false, false, false, false}, NoticeDecision::PreDownload, std::nullopt},
      {{On, false, true, true, false}, NoticeDecision::PreDownload, std::nullopt},
      {{On, false, false, false, true}, NoticeDecision::InstallDownloaded, std::nullopt},
      {{Off, true, false, false, false}, NoticeDecision::HoldUntilLiveEnds, available},
      {{Unavailable, true, true, true, true}, NoticeDecision::HoldUntilLiveEnds, available},
      {{On, true, false, false, false}, NoticeDecision::HoldUntilLiveEnds, deferred},
      {{On, true, false, false, true}, NoticeDecision::HoldUntilLiveEnds, downloaded},
  };
  for (const Case& c : cases) {
    const NoticeDecision decision = decide_auto_notice(c.facts);
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.facts.flag) << c.facts.live << c.facts.shown
                                    << c.facts.postponed << c.facts.downloaded);
    // Names are compared so that a failure prints words and not bare enum values.
    EXPECT_EQ(decision_name(decision), decision_name(c.decision));
    // One decision can have several phases. HoldUntilLiveEnds gives the available phase unless the
    // flag is On; with On it gives the deferred phase, or the downloaded one if the package is
    // already there.
    EXPECT_EQ(auto_notice_phase(decision, c.facts, "0.1.45000", date), c.phase);
  }
}

TEST(NoticeRules, ManualDecision) {
  // The last argument says that the version was postponed, and it wins over both the flag and a
  // live session.
  EXPECT_EQ(decide_manual_notice(On, false, true), ManualAction::Postponed);
  EXPECT_EQ(decide_manual_notice(Off, true, true), ManualAction::Postponed);
  EXPECT_EQ(decide_manual_notice(On, true, false), ManualAction::HoldUntilLiveEnds);
  EXPECT_EQ(decide_manual_notice(On, false, false), ManualAction::DownloadThenInstall);
  // A live session holds back a manual check only when the flag is On; here the notice is shown at
  // once.
  EXPECT_EQ(decide_manual_notice(Off, true, false), ManualAction::ShowNotice);
  EXPECT_EQ(decide_manual_notice(Unavailable, false, false), ManualAction::ShowNotice);

  const Version running{0, 1, 44153};
  EXPECT_TRUE(postponed_matches("0.1.45000", "0.1.45000", running));
  // The texts differ but the numbers agree, since "01" reads as 1.
  EXPECT_TRUE(postponed_matches("0.01.45000", "0.1.45000", running));
  // When the second text is no version, the running one takes its place, and 0.1.44153 matches
  // that.
  EXPECT_TRUE(postponed_matches("0.1.44153", "not a version", running));
  EXPECT_FALSE(postponed_matches("0.1.45000", "0.1.45001", running));
  // The leading "v" keeps the postponed text from parsing, so it matches nothing even though the
  // digits agree.
  EXPECT_FALSE(postponed_matches("v0.1.45000", "0.1.45000", running));
  EXPECT_FALSE(postponed_matches(std::nullopt, "0.1.45000", running));
}

}  // namespace
}  // namespace notice_rules_test
}  // namespace qv::updates_core
