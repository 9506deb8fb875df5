// qv/local_api/events_poll.cpp - the long-poll endpoint: cursor, filter, wait and answer.
#include "qv/local_api/events_poll.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "qv/async/select.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/poll_query.hpp"
#include "qv/local_api/state.hpp"
#include "qv/text/time_format.hpp"

namespace qv::local_api {
namespace {

namespace asio = boost::asio;

struct Start {
  std::uint64_t after = 0;
  bool reset = false;
};

Start start_position(const GameFeed& feed, const std::optional<Cursor>& cursor) {
  const auto [oldest, last] = feed.bounds();
  if (!cursor) return {last, false};
  const std::uint64_t next =
      cursor->sequence == std::numeric_limits<std::uint64_t>::max() ? cursor->sequence : cursor->sequence + 1;
  if (next < oldest) return {last, true};
  if (cursor->sequence <= last && cursor->epoch_ms == feed.epoch()) return {cursor->sequence, false};
  return {last, true};
}

struct Collected {
  std::string events;  // the texts of the chosen game copies, joined by commas
  std::size_t count = 0;
  bool has_more = false;
};

// Walks the entries after `after`, moving it past every entry examined (matching or not) and
// stopping before the first matching entry beyond `limit`.
Collected collect(const std::vector<SharedEntry>& entries, const std::vector<std::string>& types, std::uint32_t limit,
                  std::uint64_t& after) {
  Collected out;
  for (const SharedEntry& entry : entries) {
    const bool wanted = std::ranges::find(types, entry->type) != types.end();
    if (wanted && out.count == limit) {
      out.has_more = true;
      break;
    }
    if (wanted) {
      if (out.count != 0) out.events += ',';
      out.events += poll_copy_text(*entry);
      ++out.count;
    }
    after = entry->sequence;
  }
  return out;
}

// The text of a value that is null most of the time, without a serializer for the null.
std::string nullable_text(const json::Value& value) { return value.is_null() ? "null" : json::to_text(value); }

// The answer object's text as json::to_text writes it (members in byte order), with the game
// copies' texts set in as they are: written from each event's shared text, not from a copy. The
// cursor and the server time hold only digits, letters and "-:." (format_cursor,
// format_utc_millis), which JSON writes as they are, so they are quoted without a serializer.
std::string answer_text(std::int64_t config_version, const std::string& cursor, const Collected& collected,
                        const json::Value& live, bool reset, const std::string& server_time,
                        const json::Value& settings_version) {
  std::array<char, std::numeric_limits<std::int64_t>::digits10 + 2> version{};  // room for every value and its sign
  char* version_end = std::to_chars(version.data(), version.data() + version.size(), config_version).ptr;
  std::string text;
  text.reserve(collected.events.size() + cursor.size() + server_time.size() + 160);
  text += R"({"config_version":)";
  text.append(version.data(), static_cast<std::size_t>(version_end - version.data()));
  text += R"(,"cursor":")";
  text += cursor;
  text += R"(","events":[)";
  text += collected.events;
  text += R"(],"has_more":)";
  text += collected.has_more ? "true" : "false";
  text += R"(,"live":)";
  text += nullable_text(live);
  text += R"(,"reset":)";
  text += reset ? "true" : "false";
  text += R"(,"server_time":")";
  text += server_time;
  text += R"(","settings_version":)";
  text += nullable_text(settings_version);
  text += '}';
  return text;
}

bool is_stop(const async::BroadcastItem<HubMessage>& item) {
  if (std::holds_alternative<async::Closed>(item)) return true;
  const auto* message = std::get_if<HubMessage>(&item);
  return message != nullptr && std::holds_alternative<hub::Shutdown>(*message);
}

}  // namespace

json::Value live_info(const std::optional<CurrentLive>& live) {
  if (!live) return nullptr;
  return json::Value{{"live_id", live->live_id.to_string()},
                     {"observer", live->observer},
                     {"started_at", text::format_utc_millis(live->started_at_ms)},
                     {"unique_id", live->unique_id}};
}

Handler events_poll_handler(LocalApiState& state, KeyResolverService& keys, Dispatcher& dispatcher) {
  return [&state, &keys, &dispatcher](Request& request, const PathParams&) -> asio::awaitable<Response> {
    auto checked = validate_poll_query(decode_query(request.query), true);
    if (!checked) co_return error_response(checked.error());
    const PollQuery& query = *checked;
    auto resolved = co_await keys.resolve_request_key(request, state.port.load());
    if (!resolved) co_return error_response(resolved.error());
    const Resolution& resolution = resolved->resolution;

    std::optional<ConnectedGames::Guard> admitted(admit_game(state, resolution, ConnectionKind::Poll));
    const std::shared_ptr<GameFeedEntry> entry = dispatcher.game_feed_for(resolution.game_id, resolution.name);
    GameFeed& feed = entry->feed();
    const std::shared_ptr<SettingsSource> settings = state.settings_source.get();
    if (settings) settings->refresh_if_stale(resolution.game_id);

    Start start = start_position(feed, query.cursor);
    std::vector<std::string> types;
    for (const auto kind : query.types) types.emplace_back(tiktok_decoder::as_str(kind));
    async::Clock& clock = *state.ports.clock;
    const std::int64_t deadline_mono_ms = clock.mono_ms() + std::int64_t{query.wait_seconds} * 1000;
    async::BroadcastReceiver<HubMessage> hub_rx = state.hub.subscribe();
    Collected collected;
    bool woken = false;
    for (;;) {
      // Subscribed before the ring is read, so an append right after the read still wakes us.
      async::BroadcastReceiver<SharedEntry> appended = feed.subscribe();
      collected = collect(feed.entries_after(start.after), types, query.limit, start.after);
      if (collected.count != 0 || clock.mono_ms() >= deadline_mono_ms) break;
      auto woke = co_await async::select(appended, hub_rx, async::Deadline{clock, deadline_mono_ms});
      woken = true;
      if (const auto* message = std::get_if<1>(&woke); message != nullptr && is_stop(*message)) break;
    }

    std::int64_t config_version = resolution.config_version;
    if (const std::shared_ptr<ConfigPort>& configs = state.ports.configs) {
      if (const auto cached = configs->get(resolution.game_id)) config_version = cached->config_version;
    }
    json::Value settings_version = nullptr;
    if (settings) {
      if (auto held = settings->settings(resolution.game_id); held && held->settings_version) {
        settings_version = *held->settings_version;
      }
    }
    std::optional<CurrentLive> live;
    if (state.ports.live) live = state.ports.live->current_live();
    const std::string answer = answer_text(config_version, format_cursor(feed.epoch(), start.after), collected,
                                           live_info(live), start.reset, text::format_utc_millis(clock.now_ms()),
                                           settings_version);
    admitted.reset();
    Response response = json_text_response(200, answer);
    response.woken = woken;
    co_return response;
  };
}

}  // namespace qv::local_api
