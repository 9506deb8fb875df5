// controls/services/controls_service.cpp - commands, store, refresh, load and clear.
#include "controls/services/controls_service.hpp"

#include <utility>
#include <vector>

#include "controls/services/values_check.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/async/retry.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"

namespace qv::app::controls {
namespace {

// Keeps controls documents in a memory cache backed by a table. Commands and background refreshes
// fetch from the cloud, check that the answer is for the requested game and pass it to store(),
// which writes the row, then the cache, then announces the game. A generation counter ties these
// steps together: work notes it before its first wait, clear() raises it, and results from an
// older generation are not kept. One mutex guards the cache, another the in-flight set and the
// backoffs; they are never held together or across a co_await.
constexpr log::Target kLog{"agent_lib::controls::controls_service"};

using platform::CommandError;

CommandError internal() { return CommandError::from_code("COMMON_INTERNAL"); }

}  // namespace

// refresh_if_stale calls shared_from_this, which needs an object already owned by a shared_ptr.
std::shared_ptr<ControlsService> ControlsService::create(ControlsServiceParts parts) {
  return std::shared_ptr<ControlsService>(new ControlsService(std::move(parts)));
}

ControlsService::ControlsService(ControlsServiceParts parts)
    : spawn_(std::move(parts.spawn)),
      clock_(parts.clock),
      repo_(std::move(parts.repo)),
      http_(std::move(parts.http)),
      jitter_(std::move(parts.jitter)) {}

std::expected<ControlsPayload, std::string> ControlsService::document_for(const text::Uuid& game,
                                                                          const json::Value& answer) const {
  auto payload = read_controls(answer);
  if (!payload) return std::unexpected(std::move(payload.error()));
  const auto named = text::Uuid::parse_any_form(payload->game_id);
  // Compares parsed ids, not texts, so another accepted spelling of the same UUID passes. An id
  // that does not parse is refused like a foreign one.
  if (!named || *named != game) {
    return std::unexpected("game_id `" + payload->game_id + "` no es el juego pedido " + game.to_string());
  }
  return std::move(*payload);
}

// Shared end of open and save. The caller gets the document even when the table write fails or a
// clear has made the generation old.
boost::asio::awaitable<CommandResult> ControlsService::fetched(text::Uuid game, ControlsAnswer answer,
                                                               std::uint64_t generation, bool log_saved) {
  if (!answer) co_return std::unexpected(platform::command_error_from_auth(std::move(answer.error())));
  auto payload = document_for(game, *answer);
  if (!payload) {
    kLog.warn("controls.response_invalid", {{"game_id", game.to_string()}, {"error", payload.error()}});
    // The reader's text goes to the log; the caller sees just the general code.
    co_return std::unexpected(internal());
  }
  if (log_saved) {
    kLog.info("controls.saved", {{"game_id", game.to_string()},
                                 {"settings_version", payload->settings_version.value_or("")}});
  }
  // Written out before the next line moves the payload away.
  json::OrderedValue out = controls_json(*payload);
  co_await store(game, std::move(*payload), generation);
  co_return out;
}

boost::asio::awaitable<CommandResult> ControlsService::open(std::string game_id) {
  auto game = check_game_id(game_id);
  if (!game) co_return std::unexpected(std::move(game.error()));
  // Read before the request: a clear during the wait then makes this number old, and the answer is
  // not stored for the next owner.
  const std::uint64_t generation = generation_->load();
  ControlsAnswer answer = co_await http_.fetch_controls(game_id);
  auto out = co_await fetched(*game, std::move(answer), generation, false);
  co_return out;
}

boost::asio::awaitable<CommandResult> ControlsService::save(std::string game_id, json::Value values) {
  auto game = check_game_id(game_id);
  if (!game) co_return std::unexpected(std::move(game.error()));
  // Refused values end here, before any request.
  if (auto checked = check_values(values); !checked) co_return std::unexpected(std::move(checked.error()));
  const std::uint64_t generation = generation_->load();
  ControlsAnswer answer = co_await http_.save_control_values(game_id, std::move(values));
  auto out = co_await fetched(*game, std::move(answer), generation, true);
  co_return out;
}

boost::asio::awaitable<void> ControlsService::store(text::Uuid key, ControlsPayload payload, std::uint64_t generation) {
  const std::int64_t stored_at_ms = clock_.now_ms();
  const std::string game = key.to_string();
  // Captures a shared handle to the counter and no `this`, because the copy given to the
  // repository runs inside the database job.
  auto current = [counter = generation_, generation] { return counter->load() == generation; };
  if (!current()) co_return;
  auto written = co_await repo_.upsert(payload.game_id, payload.settings_version, controls_text(payload),
                                       text::format_utc_millis(stored_at_ms), current);
  // A failed write is logged and the cache is still updated, so the document stays usable in this
  // run.
  if (!written) kLog.warn("controls.store_failed", {{"game_id", game}, {"error", written.error().message()}});
  {
    const std::lock_guard lock(cache_mutex_);
    // Checked again because a clear may have run during the upsert. clear() raises the counter
    // under this same mutex, so none can slip between the check and the insertion.
    if (!current()) co_return;
    cache_[key] = CachedControls{std::move(payload), stored_at_ms};
  }
  // Sent after the lock is released and the entry is in place, so a receiver that reads the cache
  // at once finds the document and does not block on this thread.
  updates_.send(key);
}

boost::asio::awaitable<void> ControlsService::refresh(text::Uuid game_id) {
  {
    const std::lock_guard lock(in_flight_mutex_);
    // The insertion is the real gate: of two refreshes started together for one game, the second
    // gets false and leaves without a request.
    if (!in_flight_.insert(game_id).second) co_return;
  }
  const std::uint64_t generation = generation_->load();
  const std::string game = game_id.to_string();
  ControlsAnswer answer = co_await http_.fetch_controls(game);
  if (!answer) {
    // Each path after the mark is set must end in refresh_ended; a game left in the set would
    // never be refreshed again.
    refresh_ended(game_id, false);
    const CommandError error = platform::command_error_from_auth(std::move(answer.error()));
    kLog.warn("controls.refresh_failed", {{"game_id", game}, {"code", error.code}});
    co_return;
  }
  auto payload = document_for(game_id, *answer);
  if (!payload) {
    refresh_ended(game_id, false);
    kLog.warn("controls.response_invalid", {{"game_id", game}, {"error", payload.error()}});
    kLog.warn("controls.refresh_failed", {{"game_id", game}, {"code", "COMMON_INTERNAL"}});
    co_return;
  }
  refresh_ended(game_id, true);
  co_await store(game_id, std::move(*payload), generation);
}

// Success forgets earlier failures, so the next failure starts from the shortest count again.
void ControlsService::refresh_ended(const text::Uuid& game_id, bool succeeded) {
  const std::lock_guard lock(in_flight_mutex_);
  in_flight_.erase(game_id);
  if (succeeded) {
    backoff_.erase(game_id);
    return;
  }
  Backoff& backoff = backoff_[game_id];
  ++backoff.failures;
  // The failure count is raised first, so the delay already reflects this failure. The monotonic
  // clock keeps the wait unaffected by changes to the system time. Without a jitter source the
  // factor is 1.0.
  backoff.retry_at_mono_ms = clock_.mono_ms() + async::retry_delay_ms(backoff.failures, jitter_ ? jitter_() : 1.0);
}

void ControlsService::refresh_if_stale(const text::Uuid& game_id) {
  {
    const std::lock_guard lock(cache_mutex_);
    const auto found = cache_.find(game_id);
    // An entry whose age equals kFreshForMs is already stale. A game with no entry goes on to the
    // refresh.
    if (found != cache_.end() && clock_.now_ms() - found->second.stored_at_ms < kFreshForMs) return;
  }
  {
    // These checks merely avoid needless tasks; the state may change once the lock is gone, and
    // refresh() decides again.
    const std::lock_guard lock(in_flight_mutex_);
    if (in_flight_.contains(game_id)) return;
    const auto waiting = backoff_.find(game_id);
    if (waiting != backoff_.end() && clock_.mono_ms() < waiting->second.retry_at_mono_ms) return;
  }
  // The lambda captures nothing and takes its data as parameters, which are copied into the
  // coroutine frame. Captures would die with the temporary lambda while the task still runs. The
  // shared_ptr keeps the service alive until the refresh ends.
  spawn_([](std::shared_ptr<ControlsService> self, text::Uuid game) -> boost::asio::awaitable<void> {
    co_await self->refresh(game);
  }(shared_from_this(), game_id), "controls.refresh");
}

std::optional<local_api::GameSettings> ControlsService::settings(const text::Uuid& game_id) const {
  const std::lock_guard lock(cache_mutex_);
  const auto found = cache_.find(game_id);
  // Age is not considered: a stale document is still answered, and nullopt means that none is
  // cached.
  if (found == cache_.end()) return std::nullopt;
  return local_api::GameSettings{found->second.payload.settings_version, found->second.payload.settings};
}

bool ControlsService::has_settings_version(const text::Uuid& game_id, const std::string& version) const {
  const std::lock_guard lock(cache_mutex_);
  const auto found = cache_.find(game_id);
  // A document without a version matches no text, not even an empty one.
  return found != cache_.end() && found->second.payload.settings_version == version;
}

boost::asio::awaitable<void> ControlsService::load_cache() {
  const std::uint64_t generation = generation_->load();
  auto rows = co_await repo_.load();
  if (!rows) {
    kLog.error("controls.load_failed", {{"error", rows.error().message()}});
    co_return;
  }
  for (const ControlsRow& row : *rows) {
    auto payload = read_controls_text(row.response_json);
    if (!payload) {
      kLog.warn("controls.row_invalid", {{"game_id", row.game_id}, {"error", payload.error()}});
      // One unreadable row costs that game its cached entry, and the others still load.
      continue;
    }
    const auto key = text::Uuid::parse_any_form(payload->game_id);
    if (!key) continue;
    // An unreadable time becomes 0, the oldest possible here, so the document is usable but loses
    // to any entry with a later time.
    const std::int64_t stored_at_ms = text::parse_rfc3339_ms(row.fetched_at).value_or(0);
    const std::lock_guard lock(cache_mutex_);
    // A clear since the start makes the remaining rows outdated as well, so the whole load stops.
    if (generation_->load() != generation) co_return;
    const auto found = cache_.find(*key);
    // A fetch may finish while the rows are being read. With 2000 in the cache and 1000 in the
    // row, the row is skipped; a tie also keeps the cached entry.
    if (found != cache_.end() && found->second.stored_at_ms >= stored_at_ms) continue;
    cache_[*key] = CachedControls{std::move(*payload), stored_at_ms};
  }
}

boost::asio::awaitable<void> ControlsService::clear() {
  {
    const std::lock_guard lock(cache_mutex_);
    // Raised before the table is cleared, and under the cache lock. An upsert queued earlier is
    // removed by the delete, and one queued later finds its generation old and writes nothing.
    generation_->fetch_add(1);
    cache_.clear();
  }
  {
    const std::lock_guard lock(in_flight_mutex_);
    // Waits earned before the clear are dropped, while in-flight marks stay, since those requests
    // are still running and remove their own.
    backoff_.clear();
  }
  auto cleared = co_await repo_.clear();
  if (!cleared) kLog.warn("controls.clear_failed", {{"error", cleared.error().message()}});
}

}  // namespace qv::app::controls
