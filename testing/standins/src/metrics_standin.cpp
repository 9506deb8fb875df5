// standins/metrics_standin.cpp - the metrics routes: pages, a live's views, comparisons, exports.
#include "metrics_standin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "files_routes.hpp"
#include "metrics_seed.hpp"

namespace qv::testing::standins {

struct MetricsStandin::State {
  // Must not change after the constructor: find_live hands out pointers into this vector.
  std::vector<SeededLive> lives;
  // Borrowed, not owned. It is null only until the constructor sets it, and live_now and one_live
  // use it without a check.
  const IngestStandin* ingest = nullptr;
};

namespace {

using State = MetricsStandin::State;
// The UTF-8 byte order mark, by which many spreadsheet programs recognise the encoding of a CSV
// file.
const std::string kBom = "\xEF\xBB\xBF";

// The pointer refers to an element of the state, so it is valid as long as the state is; null
// means that no seeded live has this id.
const SeededLive* find_live(const State& state, const std::string& id) {
  for (const SeededLive& live : state.lives) {
    if (live.live_id == id) return &live;
  }
  return nullptr;
}

// Splits at commas and keeps empty pieces: "a,b" gives two ids, "a," gives "a" and an empty one,
// and an empty text gives none. An empty id is then looked up like any other.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  // A trailing comma leaves start equal to the size, which must still pass here so that the last,
  // empty piece is added.
  while (start <= text.size() && !text.empty()) {
    const std::size_t end = text.find(',', start);
    ids.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ids;
}

// A cursor that is empty or holds anything but digits counts as the first page instead of an
// error, so "abc" and "-4" both give 0.
std::size_t index_of(const std::string& cursor) {
  if (cursor.empty() || !std::all_of(cursor.begin(), cursor.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  return static_cast<std::size_t>(std::stoul(cursor));
}

json game_refs(const SeededLive& live) {
  json games = json::array();
  for (const SeededGame& game : live.games) {
    games.push_back({{"game_id", game.game_id}, {"name", game.name}, {"platform", game.platform}});
  }
  return games;
}

// The cursor is an index into the seeded lives. With nine lives and four to a page, "4" returns
// indexes 4 to 7 and the next cursor "8"; "8" returns the last live and a null cursor. A cursor
// past the end gives an empty page, also with null. The room id is taken from the live id's
// characters after the thirtieth, so an id shorter than 30 characters would make substr throw.
json lives_page(const State& state, const RecordedRequest& request) {
  const std::size_t first = index_of(query_value(request, "cursor"));
  json items = json::array();
  for (std::size_t i = first; i < state.lives.size() && i < first + kLivesPageSize; ++i) {
    const SeededLive& live = state.lives[i];
    items.push_back({{"live_id", live.live_id},
                     {"room_id", "73" + live.live_id.substr(30)},
                     {"unique_id", "rosa.demo"},
                     {"observer", live.observer},
                     {"status", live.status},
                     {"started_at", live.started_at},
                     {"ended_at", live.ended_at},
                     {"end_reason", "stream_end"},
                     {"duration_s", live.duration_s()},
                     {"totals", live.totals()},
                     {"games", game_refs(live)}});
  }
  const std::size_t next = first + kLivesPageSize;
  return {{"items", items}, {"next_cursor", next < state.lives.size() ? json(std::to_string(next)) : json(nullptr)}};
}

// Every game of the live becomes one session that carries the live's own start and end but half
// its duration. The totals are the same call as in lives_page, so list and detail match.
json detail(const SeededLive& live) {
  json sessions = json::array();
  int index = 0;
  for (const SeededGame& game : live.games) {
    // The session id is the first 30 characters of the live id plus a counter that starts at 1, as
    // in "-s1" and "-s2", which keeps the sessions of one live apart.
    sessions.push_back({{"game_session_id", fmt::format("{}-s{}", live.live_id.substr(0, 30), ++index)},
                        {"game_id", game.game_id},
                        {"game_name", game.name},
                        {"platform", game.platform},
                        {"started_at", live.started_at},
                        {"ended_at", live.ended_at},
                        {"duration_s", live.duration_s() / 2}});
  }
  return {{"live_id", live.live_id},         {"room_id", "73" + live.live_id.substr(30)},
          {"unique_id", "rosa.demo"},        {"observer", live.observer},
          {"status", live.status},           {"started_at", live.started_at},
          {"ended_at", live.ended_at},       {"end_reason", "stream_end"},
          {"duration_s", live.duration_s()}, {"summary_updated_at", live.ended_at},
          {"totals", live.totals()},         {"gifters", live.gifters.size()},
          {"game_sessions", sessions},       {"live_counters", nullptr}};
}

// The end minute is read from the last row, so a seeded live needs at least one minute, and its
// rows must be in time order.
json minutes(const SeededLive& live) {
  return {{"live_id", live.live_id},
          {"status", live.status},
          {"start_minute", live.started_at},
          {"end_minute", live.minutes.back()["minute_ts"]},
          {"complete", true},
          {"summary_updated_at", live.ended_at},
          {"minutes", live.minutes}};
}

// Pages like lives_page but over one live's gifters: with twelve of them and five to a page,
// cursor "5" returns indexes 5 to 9 and the next cursor is "10".
json gifters_page(const SeededLive& live, const RecordedRequest& request) {
  const std::size_t first = index_of(query_value(request, "cursor"));
  json items = json::array();
  for (std::size_t i = first; i < live.gifters.size() && i < first + kGiftersPageSize; ++i)
    items.push_back(live.gifters[i]);
  const std::size_t next = first + kGiftersPageSize;
  return {{"live_id", live.live_id},
          {"summary_updated_at", live.ended_at},
          {"items", items},
          {"next_cursor", next < live.gifters.size() ? json(std::to_string(next)) : json(nullptr)}};
}

// The cast drops the fraction and never rounds up: half of 1001 is 500. Callers that need the
// parts to add up must account for the rest themselves.
std::uint64_t share_of(std::uint64_t total, double share) {
  return static_cast<std::uint64_t>(static_cast<double>(total) * share);
}

// What the games do not get is reported as unassigned, so games and unassigned together equal the
// totals exactly. With 1001 diamonds and shares of 0.5 and 0.25 the games get 500 and 250, and 251
// stay unassigned.
json live_games(const SeededLive& live) {
  json games = json::array();
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  for (const SeededGame& game : live.games) {
    const std::uint64_t d = share_of(live.diamonds(), game.share);
    const std::uint64_t g = share_of(live.gifts(), game.share);
    // Adds the truncated figures, not the shares, so that the remainder below also takes in the
    // fractions that share_of dropped.
    diamonds += d;
    gifts += g;
    games.push_back({{"game_id", game.game_id},
                     {"name", game.name},
                     {"platform", game.platform},
                     {"sessions", 1},
                     {"sessions_duration_s", live.duration_s() / 2},
                     {"diamonds", d},
                     {"gifts", g},
                     {"events", g * 3},
                     {"share_of_diamonds", game.share}});
  }
  // The unassigned figures are unsigned subtractions, so the shares of one live must not add up to
  // more than 1, or they would wrap to huge numbers.
  return {{"live_id", live.live_id},
          {"status", live.status},
          {"summary_updated_at", live.ended_at},
          {"totals", {{"diamonds", live.diamonds()}, {"gifts", live.gifts()}}},
          {"games", games},
          {"unassigned", {{"diamonds", live.diamonds() - diamonds}, {"gifts", live.gifts() - gifts}}}};
}

// The running sums of one game over all seeded lives; game_sums fills it and the zero defaults are
// its starting point.
struct GameSums {
  std::string name;
  std::string platform;
  std::uint64_t lives = 0;
  std::uint64_t seconds = 0;
  std::uint64_t diamonds = 0;
  std::uint64_t gifts = 0;
  std::string last_played_at;
};

// Keyed by game id in an ordered map, so the totals and the user export list the games in id order
// on every call.
std::map<std::string, GameSums> game_sums(const State& state) {
  std::map<std::string, GameSums> sums;
  for (const SeededLive& live : state.lives) {
    for (const SeededGame& game : live.games) {
      // The first use of an id inserts an empty entry. Name and platform are overwritten each
      // time, so the last live that has the game decides them.
      GameSums& s = sums[game.game_id];
      s.name = game.name;
      s.platform = game.platform;
      ++s.lives;
      // Half the live's duration per game, the same rule as in detail and live_games; change them
      // together or the routes disagree.
      s.seconds += live.duration_s() / 2;
      // Each live's share is truncated before it is added, so the sum equals what live_games shows
      // live by live. Two lives of 5 diamonds at a share of 0.5 give 2 + 2 = 4, not 5.
      s.diamonds += share_of(live.diamonds(), game.share);
      s.gifts += share_of(live.gifts(), game.share);
      // Compares text, which gives the latest time only while all end times share one format with
      // the largest unit first. The empty starting value sorts before any of them.
      s.last_played_at = std::max(s.last_played_at, live.ended_at);
    }
  }
  return sums;
}

// A rate over no time is null, not zero. Otherwise 500 diamonds in 1800 seconds give 1000.0.
json per_hour(std::uint64_t count, std::uint64_t seconds) {
  return seconds == 0 ? json(nullptr) : json(static_cast<double>(count) * 3600.0 / static_cast<double>(seconds));
}

json games_totals(const State& state) {
  json items = json::array();
  for (const auto& [id, s] : game_sums(state)) {
    // Events are always three times the gifts, here as in live_games and compare, so the factor
    // has to change in all of them at once.
    items.push_back({{"game_id", id},
                     {"name", s.name},
                     {"platform", s.platform},
                     {"lives", s.lives},
                     {"sessions_duration_s", s.seconds},
                     {"diamonds", s.diamonds},
                     {"gifts", s.gifts},
                     {"events", s.gifts * 3},
                     {"diamonds_per_hour", per_hour(s.diamonds, s.seconds)},
                     {"last_played_at", s.last_played_at}});
  }
  return {{"items", items}};
}

// The two kinds treat unknown ids differently: one unknown live fails the whole request with 404,
// while an unknown game is left out of the items. Both keep the order of the requested ids and
// repeat an id that is asked for twice.
ComputedReply compare(const State& state, const RecordedRequest& request) {
  const std::string kind = query_value(request, "kind");
  if (kind == "lives") {
    json items = json::array();
    for (const std::string& id : split_ids(query_value(request, "live_ids"))) {
      const SeededLive* live = find_live(state, id);
      if (live == nullptr) return error(404, "METRICS_LIVE_NOT_FOUND");
      std::uint64_t viewers = 0;
      std::uint64_t counted = 0;
      json curve = json::array();
      for (const json& row : live->minutes) {
        // Minutes without a viewer count are left out of both the sum and the divisor, so 10, null
        // and 20 average 15 and not 10.
        if (row["viewers"].is_number_integer()) {
          viewers += row["viewers"].get<std::uint64_t>();
          ++counted;
        }
        // Works on a copy because the seeded rows are shared by all requests. The time stamp goes
        // and the other columns stay, so curves of different lives can be laid over each other by
        // their minute offset.
        json minute = row;
        minute.erase("minute_ts");
        curve.push_back(std::move(minute));
      }
      const json totals = live->totals();
      // The duration in minutes, as a double so that a part of a minute counts: 300 comments in 90
      // seconds are 200 per minute.
      const double span = static_cast<double>(live->duration_s()) / 60.0;
      // The curve is sent only when include_minutes is exactly "true"; any other value gives null.
      // The average is null when no minute had a viewer count.
      items.push_back({{"live_id", live->live_id},
                       {"unique_id", "rosa.demo"},
                       {"observer", live->observer},
                       {"status", live->status},
                       {"started_at", live->started_at},
                       {"ended_at", live->ended_at},
                       {"duration_s", live->duration_s()},
                       {"totals", totals},
                       {"gifters", live->gifters.size()},
                       {"viewers_avg", counted == 0 ? json(nullptr) : json(static_cast<double>(viewers) / counted)},
                       {"diamonds_per_hour", per_hour(live->diamonds(), live->duration_s())},
                       {"comments_per_minute", totals["comments"].get<double>() / span},
                       {"likes_per_minute", totals["likes"].get<double>() / span},
                       {"minutes", query_value(request, "include_minutes") == "true" ? curve : json(nullptr)}});
    }
    return answer(200, {{"kind", "lives"}, {"items", items}});
  }
  if (kind != "games") return error(422, "COMMON_VALIDATION_FAILED");
  const auto sums = game_sums(state);
  json items = json::array();
  for (const std::string& id : split_ids(query_value(request, "game_ids"))) {
    const auto found = sums.find(id);
    if (found == sums.end()) continue;  // a game without lives has no figures
    const GameSums& s = found->second;
    // The number of sessions equals the number of lives because live_games gives each game one
    // session per live.
    items.push_back({{"game_id", id},
                     {"name", s.name},
                     {"platform", s.platform},
                     {"lives", s.lives},
                     {"sessions", s.lives},
                     {"sessions_duration_s", s.seconds},
                     {"diamonds", s.diamonds},
                     {"gifts", s.gifts},
                     {"events", s.gifts * 3},
                     {"diamonds_per_hour", per_hour(s.diamonds, s.seconds)},
                     {"events_per_hour", per_hour(s.gifts * 3, s.seconds)}});
  }
  // These three are echoed in the answer, with null or "all" for an empty one; the sums above are
  // taken over all seeded lives.
  const std::string observer = query_value(request, "observer");
  const std::string from = query_value(request, "from");
  const std::string to = query_value(request, "to");
  return answer(200, {{"kind", "games"},
                      {"from", from.empty() ? json(nullptr) : json(from)},
                      {"to", to.empty() ? json(nullptr) : json(to)},
                      {"observer", observer.empty() ? "all" : observer},
                      {"items", items}});
}

json live_now(const State& state) {
  const std::optional<json> running = state.ingest->running_live();
  if (!running)
    return {{"active", false}, {"live", nullptr}, {"counters", nullptr}, {"updated_at", nullptr}, {"stale", false}};
  // A reference into the optional's value, which lives until the function returns.
  const json& totals = (*running)["totals"];
  // The viewers counter is the peak from the totals, and updated_at is the time of this request,
  // not of the last upload.
  return {{"active", true},
          {"live",
           {{"live_id", (*running)["live_id"]},
            {"started_at", (*running)["started_at"]},
            {"observer", (*running)["observer"]},
            {"game_id", nullptr},
            {"game_session_id", nullptr},
            {"game_name", nullptr},
            {"duration_s", (*running)["duration_s"]}}},
          {"counters",
           {{"diamonds", totals["diamonds"]},
            {"gifts", totals["gifts"]},
            {"likes", totals["likes"]},
            {"comments", totals["comments"]},
            {"viewers", totals["viewers_peak"]},
            {"follows", totals["follows"]},
            {"shares", totals["shares"]},
            {"subscribes", totals["subscribes"]}}},
          {"updated_at", now_text()},
          {"stale", false}};
}

// Adds the byte order mark itself, so callers pass plain rows that start with the column names.
ComputedReply csv(std::string rows) {
  return ComputedReply{200, kBom + rows, {{"Content-Type", "text/csv; charset=utf-8"}}};
}

// The marathon's minutes, made piece by piece: the header, then the same block of rows again and again.
ComputedReply marathon_minutes(const SeededLive& live) {
  // This body does not pass through csv, so the byte order mark has to be put in front here.
  const std::string head = kBom + "minute_ts,offset_min,viewers,likes,comments,joins,gifts,diamonds\n";
  // The rows are doubled until the block holds at least 64 KiB, so one call of the generator can
  // return a large piece. Doubling keeps whole rows, so the end of the block joins its start at a
  // row boundary. The live must have at least one minute: an empty block would never grow and the
  // loop would not end.
  std::string block;
  for (const json& row : live.minutes) {
    block += fmt::format("{},{},{},{},{},{},{},{}\n", row["minute_ts"].get<std::string>(), row["offset_min"].dump(),
                         row["viewers"].is_null() ? "" : row["viewers"].dump(), row["likes"].dump(),
                         row["comments"].dump(), row["joins"].dump(), row["gifts"].dump(), row["diamonds"].dump());
  }
  while (block.size() < 64 * 1024) block += block;
  ComputedReply reply{200, {}, {{"Content-Type", "text/csv; charset=utf-8"}}};
  // Only the header and one block are held in memory. The lambda captures both by value because it
  // runs after this function has returned.
  reply.generated =
      GeneratedBody{kMarathonExportBytes, [head, block](std::uint64_t offset) {
                      // The header is 68 bytes with its mark. An offset inside it returns just the
                      // rest of the header, and the rows follow at offset 68.
                      if (offset < head.size()) return head.substr(static_cast<std::size_t>(offset));
                      // Counts from the end of the header and wraps at the block's size: with a
                      // block of 70000 bytes, offset 70078 is 70010 past the header and so starts
                      // at byte 10 of the block. The piece runs to the block's end.
                      return block.substr(static_cast<std::size_t>((offset - head.size()) % block.size()));
                    }};
  return reply;
}

// One live's CSV by dataset name; a name that matches none of the four answers 422.
ComputedReply live_export(const SeededLive& live, const std::string& dataset) {
  if (dataset == "minutes") {
    // Only the minutes of this live are generated piece by piece; its other datasets are built
    // whole like those of any live.
    if (live.live_id == kMarathonLiveId) return marathon_minutes(live);
    std::string rows = "minute_ts,offset_min,viewers,likes,comments,joins,gifts,diamonds\n";
    for (const json& row : live.minutes) {
      // The time stamp is fetched as a string because dump would put JSON quotes around it. A null
      // viewer count becomes an empty cell, not the word null. marathon_minutes writes the same
      // columns, so change both together.
      rows += fmt::format("{},{},{},{},{},{},{},{}\n", row["minute_ts"].get<std::string>(), row["offset_min"].dump(),
                          row["viewers"].is_null() ? "" : row["viewers"].dump(), row["likes"].dump(),
                          row["comments"].dump(), row["joins"].dump(), row["gifts"].dump(), row["diamonds"].dump());
    }
    return csv(std::move(rows));
  }
  if (dataset == "top_gifters") {
    std::string rows = "rank,unique_id,nickname,diamonds,gifts\n";
    for (const json& row : live.gifters) {
      rows += fmt::format("{},{},{},{},{}\n", row["rank"].dump(), row["unique_id"].get<std::string>(),
                          row["nickname"].get<std::string>(), row["diamonds"].dump(), row["gifts"].dump());
    }
    return csv(std::move(rows));
  }
  if (dataset == "games") {
    std::string rows = "game_id,name,platform,share_of_diamonds\n";
    for (const SeededGame& game : live.games)
      rows += fmt::format("{},{},{},{}\n", game.game_id, game.name, game.platform, game.share);
    return csv(std::move(rows));
  }
  if (dataset == "summary") {
    const json totals = live.totals();
    return csv(
        fmt::format("live_id,started_at,ended_at,duration_s,diamonds,gifts,likes,comments\n{},{},{},{},{},{},{},{}\n",
                    live.live_id, live.started_at, live.ended_at, live.duration_s(), totals["diamonds"].dump(),
                    totals["gifts"].dump(), totals["likes"].dump(), totals["comments"].dump()));
  }
  return error(422, "COMMON_VALIDATION_FAILED");
}

// Exports over all lives. The games rows come from game_sums, so they match the games totals
// route.
ComputedReply user_export(const State& state, const std::string& dataset) {
  if (dataset == "lives") {
    std::string rows = "live_id,started_at,duration_s,diamonds,gifts,viewers_peak\n";
    for (const SeededLive& live : state.lives) {
      const json totals = live.totals();
      rows += fmt::format("{},{},{},{},{},{}\n", live.live_id, live.started_at, live.duration_s(),
                          totals["diamonds"].dump(), totals["gifts"].dump(), totals["viewers_peak"].dump());
    }
    return csv(std::move(rows));
  }
  if (dataset == "games") {
    std::string rows = "game_id,name,platform,lives,diamonds,gifts\n";
    for (const auto& [id, s] : game_sums(state)) {
      rows += fmt::format("{},{},{},{},{},{}\n", id, s.name, s.platform, s.lives, s.diamonds, s.gifts);
    }
    return csv(std::move(rows));
  }
  return error(422, "COMMON_VALIDATION_FAILED");
}

// Everything below "/v1/metrics/lives/": "<id>", "<id>/minutes", "<id>/top-gifters", "<id>/games",
// "<id>/export.csv".
ComputedReply one_live(const State& state, const RecordedRequest& request) {
  // The route's pattern guarantees the prefix, so cutting it by length leaves the id and an
  // optional view.
  const std::string rest = request.path().substr(std::string_view("/v1/metrics/lives/").size());
  const std::string id = rest.substr(0, rest.find('/'));
  // The view keeps its leading slash: "abc/minutes" gives the id "abc" and the view "/minutes",
  // and "abc" alone gives an empty view.
  const std::string view = rest.size() > id.size() ? rest.substr(id.size()) : "";
  const SeededLive* live = find_live(state, id);
  if (live == nullptr) {
    // Uploaded lives are asked for only when no seeded live has the id, and only for the detail.
    // Any further view of an uploaded live answers 404.
    const std::optional<json> uploaded = view.empty() ? state.ingest->uploaded_detail(id) : std::nullopt;
    return uploaded ? answer(200, *uploaded) : error(404, "METRICS_LIVE_NOT_FOUND");
  }
  if (view.empty()) return answer(200, detail(*live));
  if (view == "/minutes") return answer(200, minutes(*live));
  if (view == "/top-gifters") return answer(200, gifters_page(*live, request));
  if (view == "/games") return answer(200, live_games(*live));
  if (view == "/export.csv") return live_export(*live, query_value(request, "dataset"));
  return error(404, "COMMON_NOT_FOUND");
}

}  // namespace

MetricsStandin::MetricsStandin(RouteTable& routes, const IngestStandin& ingest, const std::string& base_url)
    : state_(std::make_shared<State>()) {
  state_->lives = seeded_lives(base_url);
  state_->ingest = &ingest;
  // Wraps a reply for an authenticated GET. The handler holds its own share of the state, so it
  // does not depend on this object staying alive; the reference to routes is used only during
  // construction.
  const auto on = [&routes, state = state_](const char* path,
                                            std::function<ComputedReply(const State&, const RecordedRequest&)> reply) {
    routes.authed_raw("GET", path, [state, reply = std::move(reply)](const RecordedRequest& request) {
      return reply(*state, request);
    });
  };
  on("/v1/metrics/lives", [](const State& s, const RecordedRequest& r) { return answer(200, lives_page(s, r)); });
  on("/v1/metrics/lives/*", one_live);
  on("/v1/metrics/games", [](const State& s, const RecordedRequest&) { return answer(200, games_totals(s)); });
  on("/v1/metrics/compare", compare);
  on("/v1/metrics/live-now", [](const State& s, const RecordedRequest&) { return answer(200, live_now(s)); });
  on("/v1/metrics/export.csv",
     [](const State& s, const RecordedRequest& r) { return user_export(s, query_value(r, "dataset")); });
  // Registered on the cloud directly instead of through authed_raw. Every avatar path gets the
  // same picture, whatever its name.
  routes.cloud()
      .on("GET", "/v1/media/avatars/*")
      .reply(200, disc_png(64, 0x2b, 0x6c, 0xb0))
      .header("Content-Type", "image/png");
}

}  // namespace qv::testing::standins
