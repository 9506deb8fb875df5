// qv/updates_core/notice_rules.cpp - the notice decisions.
#include "qv/updates_core/notice_rules.hpp"

namespace qv::updates_core {

// Turns facts about an available update into what the user gets to see. An automatic notice is
// decided by decide_auto_notice, and auto_notice_phase then translates that decision, with the
// same facts, into the phase to show, if any. A manual check has its own decision with a different
// order of precedence.
std::string_view decision_name(NoticeDecision decision) noexcept {
  switch (decision) {
    case NoticeDecision::BannerAndDialog: return "BannerAndDialog";
    case NoticeDecision::BannerOnly: return "BannerOnly";
    case NoticeDecision::HoldUntilLiveEnds: return "HoldUntilLiveEnds";
    case NoticeDecision::PreDownload: return "PreDownload";
    case NoticeDecision::InstallDownloaded: return "InstallDownloaded";
  }
  return "BannerAndDialog";
}

NoticeDecision decide_auto_notice(const NoticeFacts& facts) noexcept {
  // A live session outranks the flag, a finished download and any earlier notice.
  if (facts.live) return NoticeDecision::HoldUntilLiveEnds;
  if (facts.flag == AutoUpdateFlag::On) {
    return facts.downloaded ? NoticeDecision::InstallDownloaded : NoticeDecision::PreDownload;
  }
  return facts.shown || facts.postponed ? NoticeDecision::BannerOnly : NoticeDecision::BannerAndDialog;
}

std::optional<UpdatePhase> auto_notice_phase(NoticeDecision decision, const NoticeFacts& facts,
                                             const std::string& version, const std::optional<std::string>& pub_date) {
  switch (decision) {
    case NoticeDecision::BannerOnly:
      // Postponed wins when the notice was also shown before.
      if (facts.postponed) return UpdatePhase::with_version(PhaseKind::Postponed, version);
      return UpdatePhase::available(version, pub_date);
    case NoticeDecision::HoldUntilLiveEnds:
      if (facts.flag == AutoUpdateFlag::On) {
        // A finished download stays visible as Downloaded; otherwise the phase tells that the work
        // waits for the live session.
        return UpdatePhase::with_version(facts.downloaded ? PhaseKind::Downloaded : PhaseKind::DeferredLive, version);
      }
      return UpdatePhase::available(version, pub_date);
    case NoticeDecision::BannerAndDialog:
    case NoticeDecision::PreDownload:
    case NoticeDecision::InstallDownloaded: return std::nullopt;
  }
  return std::nullopt;
}

bool postponed_matches(const std::optional<std::string>& postponed_version, std::string_view release_version,
                       const Version& running) noexcept {
  if (!postponed_version) return false;
  const auto postponed = parse_triple(*postponed_version);
  if (!postponed) return false;
  // An unreadable release version is replaced by the running one, so a postponed 1.5.0 does not
  // match it while 1.4.0 runs.
  return *postponed == parse_triple(release_version).value_or(running);
}

ManualAction decide_manual_notice(AutoUpdateFlag flag, bool live, bool postponed) noexcept {
  // Here postponement comes first, even during a live session.
  if (postponed) return ManualAction::Postponed;
  if (flag == AutoUpdateFlag::On) return live ? ManualAction::HoldUntilLiveEnds : ManualAction::DownloadThenInstall;
  return ManualAction::ShowNotice;
}

}  // namespace qv::updates_core
