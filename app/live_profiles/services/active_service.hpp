// live_profiles/services/active_service.hpp - the active profile, the live game and the settings.
//
// `reconcile` picks the profile that drives the orchestrator: the first listed profile (newest
// first) that lists the live game when one is set (none when no profile lists it), else the first
// that lists the current live's game, else the chosen profile ("live_profiles.active"). A new
// selection (another id, or the same profile saved again) is compiled leniently and handed to the
// `RuntimePort`; the status is emitted as "live_profiles://changed" {what: "active"} only when it
// changed. Runs are strictly one after the other. `load_settings` reads the three settings with
// their defaults and keeps the allow flag for the live-start service.
//
// Lives on: any thread; runs are serialised by an async lock, the last selection and status sit
// behind a mutex held only for comparisons, the live game behind a read-write lock.
// Errors: CommandError "COMMON_INTERNAL", "COMMON_VALIDATION_FAILED", "LIVE_PROFILE_NOT_FOUND".
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "live_profiles/models/active_status.hpp"
#include "live_profiles/models/lp_settings.hpp"
#include "live_profiles/repositories/profiles_repo.hpp"
#include "live_profiles/services/runtime_port.hpp"
#include "platform/errors/command_error.hpp"
#include "platform/events.hpp"
#include "qv/async/mutex.hpp"

namespace qv::app::live_profiles {

inline constexpr std::string_view kChangedEvent = "live_profiles://changed";

// The game of the current live's latest game session, as lower-case hyphenated UUID text.
using CurrentGameSource = std::function<std::optional<std::string>()>;

class ActiveService {
 public:
  ActiveService(ProfilesRepo repo, platform::UiEventSink& events, RuntimePort& runtime, CurrentGameSource current_game);

  [[nodiscard]] boost::asio::awaitable<ActiveStatus> reconcile();
  // Blank text clears the live game.
  [[nodiscard]] boost::asio::awaitable<ActiveStatus> set_live_game(std::optional<std::string> game_id);
  // An empty or absent id stores no choice; an unknown or deleted id fails and changes nothing.
  [[nodiscard]] boost::asio::awaitable<std::expected<ActiveStatus, platform::CommandError>> set_active(
      std::optional<std::string> profile_id);

  [[nodiscard]] boost::asio::awaitable<std::expected<LpSettings, platform::CommandError>> load_settings();
  // Checks, writes and reads back; a changed timeout rebuilds the orchestrator.
  [[nodiscard]] boost::asio::awaitable<std::expected<LpSettings, platform::CommandError>> save_settings(
      LpSettingsInput input);

  // The live game now; none when none is set.
  [[nodiscard]] std::optional<std::string> live_game() const {
    const std::shared_lock lock(live_game_mutex_);
    return live_game_;
  }
  // The last status `reconcile` published; none before the first.
  [[nodiscard]] std::optional<ActiveStatus> last_status() {
    const std::lock_guard lock(state_mutex_);
    return published_;
  }

  // The allow flag of the last `load_settings`; false before the first.
  [[nodiscard]] bool allow_games_start_live() const { return allow_games_start_live_.load(std::memory_order_acquire); }

 private:
  struct Selection {
    std::string profile_id;
    std::int64_t updated_at_ms = 0;
    friend bool operator==(const Selection&, const Selection&) = default;
  };

  ProfilesRepo repo_;
  platform::UiEventSink& events_;
  RuntimePort& runtime_;
  CurrentGameSource current_game_;
  std::atomic<bool> allow_games_start_live_{false};

  mutable std::shared_mutex live_game_mutex_;
  std::optional<std::string> live_game_;

  async::Mutex run_lock_;
  std::mutex state_mutex_;  // guards the two fields below, for short comparisons only
  std::optional<Selection> applied_;
  std::optional<ActiveStatus> published_;
};

}  // namespace qv::app::live_profiles
