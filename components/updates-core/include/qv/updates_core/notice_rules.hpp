// qv/updates_core/notice_rules.hpp - how the streamer learns of a found release.
//
// Automatic checks: a live holds the release until it ends; otherwise the auto-update flag on
// downloads (or installs what is already downloaded); otherwise a release already announced or
// postponed gets the banner only, a new one the notice dialog with the banner. Manual checks: a
// postponement stored meanwhile keeps the release postponed; the flag on downloads at once, or
// after the live; otherwise the notice is shown.
//
// Lives on: any thread (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/updates_core/update_state.hpp"
#include "qv/updates_core/version.hpp"

namespace qv::updates_core {

// The server flag "agent_auto_update"; Unavailable when the flags cannot be read or lack it.
enum class AutoUpdateFlag : std::uint8_t { On, Off, Unavailable };

enum class NoticeDecision : std::uint8_t { BannerAndDialog, BannerOnly, HoldUntilLiveEnds, PreDownload, InstallDownloaded };

// "BannerAndDialog", "BannerOnly", ...
[[nodiscard]] std::string_view decision_name(NoticeDecision decision) noexcept;

struct NoticeFacts {
  AutoUpdateFlag flag = AutoUpdateFlag::Unavailable;
  bool live = false;
  bool shown = false;       // notice_shown_version is the release's version
  bool postponed = false;   // postponed_version is the release's version
  bool downloaded = false;  // downloaded_version is the release's version and its installer is present
};

[[nodiscard]] NoticeDecision decide_auto_notice(const NoticeFacts& facts) noexcept;

// The phase an automatic decision sets by itself: for BannerOnly (postponed or available) and
// HoldUntilLiveEnds (flag on: downloaded or deferred_live; else available). None for the others,
// whose flows set their own phases.
[[nodiscard]] std::optional<UpdatePhase> auto_notice_phase(NoticeDecision decision, const NoticeFacts& facts,
                                                           const std::string& version,
                                                           const std::optional<std::string>& pub_date);

enum class ManualAction : std::uint8_t { Postponed, HoldUntilLiveEnds, DownloadThenInstall, ShowNotice };

// Whether `postponed_version` names the release's numbers; a release version that does not parse
// stands for the running version.
[[nodiscard]] bool postponed_matches(const std::optional<std::string>& postponed_version,
                                     std::string_view release_version, const Version& running) noexcept;

[[nodiscard]] ManualAction decide_manual_notice(AutoUpdateFlag flag, bool live, bool postponed) noexcept;

}  // namespace qv::updates_core
