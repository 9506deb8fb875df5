// live_profiles/services/active_service.cpp - picking, compiling and publishing the active profile.
#include "live_profiles/services/active_service.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "live_profiles/models/profile_summary.hpp"
#include "live_profiles/services/errors.hpp"
#include "qv/json/writer.hpp"
#include "qv/live_actions/compile.hpp"
#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::live_profiles {
namespace {

// Decides which profile is active, compiles it and hands it to the runtime. Changes to the live
// game or to the user's choice are stored first and then go through reconcile, which reads all
// inputs again, picks a profile, recompiles when the selection differs and emits an event when the
// status does. Runs of reconcile are serialised by an async lock, while two short mutexes guard
// the live game and the last published state. Settings are loaded and saved here too, and a
// changed speech timeout restarts the runtime.
constexpr log::Target kLog{"live_profiles"};

bool lists_game(const ProfileRow& row, const std::string& game) {
  const auto games = games_of(row.doc);
  return std::find(games.begin(), games.end(), game) != games.end();
}

// Rows come newest local write first, so when several profiles list a game the most recently saved
// one wins. The result points into the given vector.
const ProfileRow* first_listing(const std::vector<ProfileRow>& rows, const std::string& game) {
  for (const ProfileRow& row : rows) {
    if (lists_game(row, game)) return &row;
  }
  return nullptr;
}

// The row is borrowed from the list passed to pick and must not outlive it; null goes with the
// reason None.
struct Pick {
  const ProfileRow* row = nullptr;
  ActiveReason reason = ActiveReason::None;
};

// A live game outranks the current game, which outranks the user's choice. A live game that no
// profile lists ends the search with no profile, whereas an unlisted current game falls through to
// the choice.
Pick pick(const std::vector<ProfileRow>& rows, const std::optional<std::string>& live_game,
          const std::optional<std::string>& current_game, const std::optional<std::string>& chosen) {
  if (live_game) {
    const ProfileRow* row = first_listing(rows, *live_game);
    return row ? Pick{row, ActiveReason::LiveGame} : Pick{};
  }
  if (current_game) {
    if (const ProfileRow* row = first_listing(rows, *current_game)) return Pick{row, ActiveReason::Game};
  }
  if (chosen) {
    for (const ProfileRow& row : rows) {
      if (row.profile_id == *chosen) return Pick{&row, ActiveReason::Chosen};
    }
  }
  return {};
}

// Each value is judged alone: one that is missing or of the wrong type keeps its default and does
// not spoil the others.
LpSettings read_settings(const std::optional<json::Value>& allow, const std::optional<json::Value>& timeout,
                         const std::optional<json::Value>& shortcut) {
  LpSettings settings;
  if (allow && allow->is_boolean()) settings.allow_games_start_live = allow->get<bool>();
  // The sign is checked before the unsigned read, since -1 read as unsigned would be huge and
  // clamp to the maximum. Negative and fractional numbers keep the default.
  if (timeout && (timeout->is_number_unsigned() || (timeout->is_number_integer() && timeout->get<std::int64_t>() >= 0))) {
    const std::uint64_t stored = timeout->get<std::uint64_t>();
    settings.tts_timeout_ms =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(stored, kMinTtsTimeoutMs, kMaxTtsTimeoutMs));
  }
  if (shortcut && shortcut->is_string()) settings.panic_shortcut = shortcut->get<std::string>();
  return settings;
}

}  // namespace

// The sink and the runtime are kept as references, so both must outlive the service.
ActiveService::ActiveService(ProfilesRepo repo, platform::UiEventSink& events, RuntimePort& runtime,
                             CurrentGameSource current_game)
    : repo_(std::move(repo)), events_(events), runtime_(runtime), current_game_(std::move(current_game)) {}

boost::asio::awaitable<ActiveStatus> ActiveService::reconcile() {
  // Held to the end of the run, across its awaits. Without it two runs could interleave, and the
  // older pick could reach the runtime last.
  async::MutexGuard run = co_await run_lock_.lock();

  auto listed = co_await repo_.list_rows(false);
  // There is no error result here: a failed list counts as no profiles, and a failed read of the
  // choice as no choice.
  const std::vector<ProfileRow> rows = listed ? std::move(*listed) : std::vector<ProfileRow>{};
  auto chosen_value = co_await repo_.read_setting(kActiveKey);
  std::optional<std::string> chosen;
  if (chosen_value && *chosen_value && (*chosen_value)->is_string()) chosen = (*chosen_value)->get<std::string>();
  std::optional<std::string> live_game;
  {
    const std::shared_lock lock(live_game_mutex_);
    live_game = live_game_;
  }
  const std::optional<std::string> current_game = current_game_ ? current_game_() : std::nullopt;

  const Pick picked = pick(rows, live_game, current_game, chosen);
  std::optional<Selection> selection;
  // The write time is part of the selection, so saving the active profile again counts as a change
  // and compiles it anew though its id is the same.
  if (picked.row) selection = Selection{picked.row->profile_id, picked.row->updated_at_ms};

  ActiveStatus status;
  status.reason = picked.reason;
  status.game_id = current_game;
  status.live_game_id = live_game;
  status.chosen_id = chosen;
  bool selection_changed = false;
  {
    const std::lock_guard lock(state_mutex_);
    selection_changed = !published_ || applied_ != selection;
    // Nothing is compiled for an unchanged selection, so the findings of the last compile are
    // carried over; otherwise the status would lose them.
    if (!selection_changed) {
      status.invalid = published_->invalid;
      status.invalid_rules = published_->invalid_rules;
    }
  }
  if (selection_changed) {
    std::shared_ptr<const live_actions::CompiledProfile> handed;
    if (picked.row) {
      // Two levels of failure: a document that cannot be compiled hands over no profile and marks
      // the status invalid, while single bad rules are listed by id and the compiled profile is
      // still handed over.
      auto compiled = live_actions::compile_lenient(picked.row->doc);
      if (!compiled) {
        status.invalid = true;
        kLog.warn("live_profiles.active_invalid", {{"issues", compiled.error().size()}});
      } else {
        for (const auto& rule : compiled->invalid_rules) status.invalid_rules.push_back(rule.rule_id);
        if (!status.invalid_rules.empty()) {
          kLog.warn("live_profiles.active_invalid_rules", {{"rules", status.invalid_rules.size()}});
        }
        handed = std::make_shared<const live_actions::CompiledProfile>(std::move(*compiled));
      }
    }
    // Null is passed on purpose when nothing was picked or the compile failed, so the runtime does
    // not keep the former profile.
    runtime_.set_profile(std::move(handed));
  }
  if (picked.row) {
    status.profile_id = picked.row->profile_id;
    status.name = name_of(picked.row->doc);
  }

  bool changed = false;
  {
    const std::lock_guard lock(state_mutex_);
    changed = selection_changed || !published_ || *published_ != status;
    applied_ = selection;
    published_ = status;
  }
  // Emitted once state_mutex_ is released, so the sink is not called with that lock held.
  if (changed) {
    auto active = json::to_value(status);
    if (active) {
      events_.emit(kChangedEvent, json::Value{{"what", "active"}, {"active", std::move(*active)}});
    }
  }
  co_return status;
}

// A blank id clears the live game just as an absent one does. The value is stored before reconcile
// waits for its lock, so a run that starts later sees it.
boost::asio::awaitable<ActiveStatus> ActiveService::set_live_game(std::optional<std::string> game_id) {
  std::optional<std::string> trimmed;
  if (game_id) {
    const std::string_view text = text::trim(*game_id);
    if (!text.empty()) trimmed = std::string(text);
  }
  {
    const std::unique_lock lock(live_game_mutex_);
    live_game_ = std::move(trimmed);
  }
  auto status = co_await reconcile();
  co_return status;
}

// The returned status may name another profile than the one chosen, because a live or current game
// takes precedence.
boost::asio::awaitable<std::expected<ActiveStatus, platform::CommandError>> ActiveService::set_active(
    std::optional<std::string> profile_id) {
  // Null stands for no choice; reconcile accepts nothing but a string.
  json::Value value = nullptr;
  if (profile_id && !profile_id->empty()) {
    auto row = co_await repo_.get_row(*profile_id);
    if (!row) co_return std::unexpected(internal_error(std::move(row.error())));
    if (!*row || (*row)->deleted) co_return std::unexpected(profile_not_found(std::move(*profile_id)));
    value = *profile_id;
  }
  auto written = co_await repo_.write_setting(kActiveKey, std::move(value));
  if (!written) co_return std::unexpected(internal_error(std::move(written.error())));
  auto status = co_await reconcile();
  co_return status;
}

boost::asio::awaitable<std::expected<LpSettings, platform::CommandError>> ActiveService::load_settings() {
  auto allow = co_await repo_.read_setting(kAllowGamesStartLiveKey);
  if (!allow) co_return std::unexpected(internal_error(std::move(allow.error())));
  auto timeout = co_await repo_.read_setting(kTtsTimeoutKey);
  if (!timeout) co_return std::unexpected(internal_error(std::move(timeout.error())));
  auto shortcut = co_await repo_.read_setting(kPanicShortcutKey);
  if (!shortcut) co_return std::unexpected(internal_error(std::move(shortcut.error())));
  LpSettings settings = read_settings(*allow, *timeout, *shortcut);
  // Updated after all three reads have succeeded, so a failed load leaves the earlier flag in
  // place.
  allow_games_start_live_.store(settings.allow_games_start_live, std::memory_order_release);
  co_return settings;
}

boost::asio::awaitable<std::expected<LpSettings, platform::CommandError>> ActiveService::save_settings(
    LpSettingsInput input) {
  // Checked on the input as given, before the cast to 32 bits further down could cut a larger
  // number.
  if (input.tts_timeout_ms < kMinTtsTimeoutMs || input.tts_timeout_ms > kMaxTtsTimeoutMs) {
    co_return std::unexpected(settings_field_error("tts_timeout_ms", "range", "500-15000"));
  }
  const std::string shortcut(text::trim(input.panic_shortcut));
  // Counts Unicode scalars of the trimmed text, not bytes: "é" as a single code point is 1 here
  // but 2 bytes in UTF-8.
  const std::size_t chars = text::scalar_count(shortcut);
  if (chars < 1 || chars > kMaxPanicShortcutChars) {
    co_return std::unexpected(settings_field_error("panic_shortcut", "len", "64"));
  }
  // Read before the writes, as the old timeout is needed to tell whether the runtime has to start
  // again.
  auto before = co_await load_settings();
  if (!before) co_return std::unexpected(std::move(before.error()));
  const auto timeout = static_cast<std::uint32_t>(input.tts_timeout_ms);

  auto allow = co_await repo_.write_setting(kAllowGamesStartLiveKey, input.allow_games_start_live);
  if (!allow) co_return std::unexpected(internal_error(std::move(allow.error())));
  auto timeout_written = co_await repo_.write_setting(kTtsTimeoutKey, timeout);
  if (!timeout_written) co_return std::unexpected(internal_error(std::move(timeout_written.error())));
  auto shortcut_written = co_await repo_.write_setting(kPanicShortcutKey, shortcut);
  if (!shortcut_written) co_return std::unexpected(internal_error(std::move(shortcut_written.error())));

  if (timeout != before->tts_timeout_ms) runtime_.start(timeout);
  // Loading again answers with what is now stored and refreshes the in-memory flag for starting
  // lives.
  auto after = co_await load_settings();
  co_return after;
}

}  // namespace qv::app::live_profiles
