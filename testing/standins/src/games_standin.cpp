// standins/games_standin.cpp - the demo game's key, configuration, rules editor and controls.
#include "games_standin.hpp"

#include <mutex>
#include <optional>
#include <tuple>
#include <string_view>

namespace qv::testing::standins {

// One demo game is kept in memory behind a mutex, and the games API is answered from it. The
// constructor fills the state and registers handlers that share it; each handler that uses the
// state takes the lock and then calls helpers that expect it to be held. Saves and resets raise
// version numbers, which drive the conflict check, the agent's ETag and the versions given out by
// config_versions. The other catalogue games, the session history and the gift list are built from
// constants on each request.
struct GamesStandin::State {
  mutable std::mutex mutex;  // guards everything below; the server thread writes, versions are read anywhere
  json web_release;           // the demo game's published kit release, null until one is set
  std::uint32_t config_version = 1;
  bool is_default = true;
  json rules;
  std::string updated_at;
  // Holds just what the last save sent; controls_document adds the defaults when it answers.
  json control_values = json::object();
  // Counts saves of control values separately from config_version, so changing a control does not
  // make the agent's copy of the rules out of date.
  std::uint32_t settings_version = 1;
};

namespace {

using State = GamesStandin::State;

constexpr std::string_view kGamePrefix = "/v1/games/";
// A fixed time, which is also the demo game's updated_at until the first save or reset.
constexpr const char* kCreatedAt = "2026-01-01T00:00:00.000Z";

// The game's own rules: a Rose makes the player jump.
json default_rules() {
  // The trigger names the Rose by its id as a string, the form gift_catalogue uses; it must stay
  // equal to the Rose id in event_mix.cpp for the live's Roses to fit this rule.
  return json::array({{{"rule_id", "demo-rose-jump"},
                       {"name", "Una rosa hace saltar"},
                       {"enabled", true},
                       {"priority", 5},
                       {"cooldown_seconds", 0},
                       {"trigger", {{"type", "gift"}, {"gift_id", "5655"}, {"min_count", 1}, {"min_diamonds", 0}}},
                       {"actions", json::array({{{"action_key", "jump"}, {"params", {{"height", 3}}}}})}}});
}

json actions() {
  return json::array({{{"action_key", "jump"}, {"name_i18n", {{"es", "Saltar"}, {"en", "Jump"}}}, {"icon", nullptr}},
                      {{"action_key", "spawn"}, {"name_i18n", {{"es", "Aparecer"}, {"en", "Spawn"}}}, {"icon", nullptr}}});
}

json config_document(const State& state) {
  return {{"schema", "config/v1"},
          {"game_id", kDemoGameId},
          {"config_version", state.config_version},
          {"rules", state.rules}};
}

// What the rules editor reads of the configuration: {config, meta, warnings, config_version}.
json editor_config(const State& state) {
  // The version appears three times, in the document, in meta and at the top level, all from the
  // same field, so they agree within one answer.
  return {{"config", config_document(state)},
          {"meta",
           {{"config_version", state.config_version}, {"updated_at", state.updated_at}, {"is_default", state.is_default}}},
          {"warnings", json::array()},
          {"config_version", state.config_version}};
}

json game_summary(const State& state) {
  // has_custom_config follows is_default and not the version: after a save and a reset the version
  // is 3, yet the flag is false again.
  return {{"game_id", kDemoGameId},
          {"slug", "demo-keyboard"},
          {"name", kDemoGameName},
          {"platform", "web"},
          {"visibility", "private"},
          {"created_at", kCreatedAt},
          {"updated_at", state.updated_at},
          {"config_version", state.config_version},
          {"has_custom_config", !state.is_default},
          {"images", {{"cover", nullptr}, {"icon", nullptr}, {"screenshots", json::array()}}},
          {"actions", actions()},
          {"release", state.web_release},
          {"play_url", nullptr}};
}

// The catalogue's other games, which have no rules or controls here: a Roblox game played on the
// Roblox website, and a GTA V game the demo user's flags keep hidden.
json other_game(const char* id, const char* slug, const char* name, const char* platform, json play_url) {
  // The version and dates are constants because no request here changes these games. A nullptr
  // passed as play_url becomes a JSON null.
  return {{"game_id", id},
          {"slug", slug},
          {"name", name},
          {"platform", platform},
          {"visibility", "public"},
          {"created_at", kCreatedAt},
          {"updated_at", kCreatedAt},
          {"config_version", 1},
          {"has_custom_config", false},
          {"images", {{"cover", nullptr}, {"icon", nullptr}, {"screenshots", json::array()}}},
          {"actions", actions()},
          {"release", nullptr},
          {"play_url", std::move(play_url)}};
}

json roblox_game() {
  return other_game(kDemoRobloxGameId, "demo-obby", "Obby de la demo", "roblox",
                    "https://www.roblox.com/games/920587237/Demo-Obby");
}

json gta_game() { return other_game(kDemoGtaGameId, "demo-chaos", "Caos de la demo", "gta", nullptr); }

// The catalogue in the cloud's order, with the demo game's state as it is now.
json catalogue(const State& state) { return json::array({roblox_game(), gta_game(), game_summary(state)}); }

// The demo live's game sessions, newest first: the demo game is running now, earlier ones ended.
json demo_sessions() {
  json items = json::array();
  // Counting down puts the running session at the front, where sessions_page looks for it.
  for (int n = kDemoSessionCount; n >= 1; --n) {
    // The padding gives "2026-01-03" for 3 and "2026-01-12" for 12. The day is the session number,
    // so the dates stay valid up to 31 sessions.
    const std::string day = (n < 10 ? "2026-01-0" : "2026-01-") + std::to_string(n);
    const bool running = n == kDemoSessionCount;
    // Even numbers are Roblox sessions, except the newest, which must belong to the demo game
    // because the active entry in sessions_page names that game.
    const bool roblox = n % 2 == 0 && !running;
    // The number fills the last two digits of the id: session 7 ends in "0507" and session 12 in
    // "0512".
    items.push_back({{"game_session_id", "0190a8b2-d3e0-7000-8000-0000000005" + std::string(n < 10 ? "0" : "") +
                                             std::to_string(n)},
                     {"live_id", kDemoLiveId},
                     {"game",
                      {{"game_id", roblox ? kDemoRobloxGameId : kDemoGameId},
                       {"name", roblox ? "Obby de la demo" : kDemoGameName},
                       {"platform", roblox ? "roblox" : "web"}}},
                     {"platform", roblox ? "roblox" : "web"},
                     {"started_at", day + "T20:00:00.000Z"},
                     {"ended_at", running ? json(nullptr) : json(day + "T20:30:00.000Z")},
                     {"duration_seconds", running ? json(nullptr) : json(1800)},
                     {"live",
                      {{"started_at", day + "T19:55:00.000Z"},
                       {"ended_at", running ? json(nullptr) : json(day + "T21:00:00.000Z")},
                       {"unique_id", "rosa.live"},
                       {"observer", true}}}});
  }
  return items;
}

// One page of the sessions, `kSessionsPageSize` at a time; the cursor is the index of the first.
ComputedReply sessions_page(const RecordedRequest& request) {
  const std::string game_id = query_value(request, "game_id");
  const json sessions = demo_sessions();
  json matching = json::array();
  for (const json& item : sessions) {
    // Filtering comes before paging, so a cursor counts matching sessions and makes sense only
    // with the same game_id. An empty game_id keeps them all.
    if (game_id.empty() || item["game"]["game_id"] == game_id) matching.push_back(item);
  }
  const std::string cursor = query_value(request, "cursor");
  std::size_t first = 0;
  if (!cursor.empty()) {
    // Digits only and at most four of them, so stoul below can neither fail to parse nor overflow:
    // "20" passes, while "-1" and "12345" get a 422.
    if (cursor.find_first_not_of("0123456789") != std::string::npos || cursor.size() > 4) {
      return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"cursor", "invalid"}}}});
    }
    first = std::stoul(cursor);
  }
  json items = json::array();
  // A cursor past the end is no error: the loop adds nothing and next_cursor is null.
  for (std::size_t i = first; i < matching.size() && i < first + kSessionsPageSize; ++i) items.push_back(matching[i]);
  // With a page size of 10 and 25 matches, for example, the cursors would be "10", then "20", then
  // null, as 30 is not below 25.
  const std::size_t next = first + kSessionsPageSize;
  json active = nullptr;
  // The running session is reported on every page, whatever the cursor, and is taken from the
  // unfiltered list. It stays null when the filter names another game.
  if (game_id.empty() || game_id == kDemoGameId) {
    const json& running = sessions.front();
    active = {{"game_session_id", running["game_session_id"]},
              {"live_id", kDemoLiveId},
              {"game_id", kDemoGameId},
              {"started_at", running["started_at"]}};
  }
  return answer(200, {{"items", std::move(items)},
                      {"next_cursor", next < matching.size() ? json(std::to_string(next)) : json(nullptr)},
                      {"active", std::move(active)}});
}

json controls_document(const State& state) {
  const json controls = json::array(
      {{{"key", "jump_height"}, {"type", "number"}, {"min", 1}, {"max", 10}, {"default", 3}},
       {{"key", "show_names"}, {"type", "boolean"}, {"default", true}},
       {{"key", "theme"}, {"type", "select"}, {"options", json::array({"day", "night"})}, {"default", "day"}}});
  json settings = json::object();
  // Defaults go in first and saved values replace them. With {"jump_height": 7} saved, settings
  // holds 7, true and "day", while values still holds the one saved entry, so a reader can tell a
  // choice from a default.
  for (const json& control : controls) settings[control["key"].get<std::string>()] = control["default"];
  for (const auto& [key, value] : state.control_values.items()) settings[key] = value;
  return {{"game_id", kDemoGameId},
          {"definition_version", "1"},
          {"controls", controls},
          {"i18n",
           {{"es", {{"jump_height", "Altura del salto"}, {"jump_height_help", "Cuánto sube el personaje con una rosa"},
                    {"show_names", "Mostrar nombres"}, {"theme", "Tema"}, {"theme.day", "Día"}, {"theme.night", "Noche"}}},
            {"en", {{"jump_height", "Jump height"}, {"jump_height_help", "How high the player goes for a Rose"},
                    {"show_names", "Show names"}, {"theme", "Theme"}, {"theme.day", "Day"}, {"theme.night", "Night"}}}}},
          {"base_lang", "es"},
          {"values", state.control_values},
          {"settings", std::move(settings)},
          {"settings_version", "s" + std::to_string(state.settings_version)},
          {"updated_at", state.updated_at},
          {"overridden_gift_ids", json::array()}};
}

// The quotes belong to the ETag itself, as HTTP writes it: version 4 gives "cfg-4" with its
// quotes.
std::string config_etag(const State& state) { return "\"cfg-" + std::to_string(state.config_version) + "\""; }

// The Roblox game paired with the demo live has no rules of its own: its copy is the default, empty
// configuration, which never changes.
ComputedReply roblox_config(const RecordedRequest& request) {
  // A constant tag suits a document that does not change: once the agent sends it back, the answer
  // is a 304.
  const std::string etag = "\"cfg-roblox-1\"";
  if (request.header("If-None-Match") == etag) return ComputedReply{304, {}, {{"ETag", etag}}};
  ComputedReply reply = answer(200, {{"game_id", kDemoRobloxGameId},
                                     {"config_version", 1},
                                     {"is_default", true},
                                     {"updated_at", kCreatedAt},
                                     {"config",
                                      {{"schema", "config/v1"},
                                       {"game_id", kDemoRobloxGameId},
                                       {"config_version", 1},
                                       {"rules", json::array()}}}});
  reply.headers.emplace_back("ETag", etag);
  return reply;
}

// The agent's copy of the configuration: the whole document, with its ETag.
ComputedReply agent_config(const State& state, const RecordedRequest& request) {
  // The route's wildcard lets any path below "/v1/agent/games/" in, so the two known ones are
  // compared whole and the rest get a 404.
  if (request.path() == "/v1/agent/games/" + std::string(kDemoRobloxGameId) + "/config") return roblox_config(request);
  const std::string expected = "/v1/agent/games/" + std::string(kDemoGameId) + "/config";
  if (request.path() != expected) return error(404, "GAME_NOT_FOUND");
  const std::string etag = config_etag(state);
  // An equal tag means the agent already has this version, so the 304 carries no document, just
  // the tag. After a save raises version 1 to 2, "cfg-1" no longer matches and the full document
  // goes out.
  if (request.header("If-None-Match") == etag) return ComputedReply{304, {}, {{"ETag", etag}}};
  ComputedReply reply = answer(200, {{"game_id", kDemoGameId},
                                     {"config_version", state.config_version},
                                     {"is_default", state.is_default},
                                     {"updated_at", state.updated_at},
                                     {"config", config_document(state)}});
  reply.headers.emplace_back("ETag", etag);
  return reply;
}

ComputedReply resolve(const State& state, const json& body) {
  // The type is checked first, so a missing or non-string key is a 422 and a string that is not
  // the demo key a 401.
  if (!body.contains("api_key") || !body["api_key"].is_string()) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"api_key", "required"}}}});
  }
  if (body["api_key"] != kDemoGameKey) return error(401, "GAME_API_KEY_INVALID");
  return answer(200, {{"game_id", kDemoGameId},
                      {"key_id", "0190a8b2-d3e0-7000-8000-0000000000a1"},
                      {"key_prefix", std::string(kDemoGameKey).substr(0, 12)},
                      {"key_expires_at", nullptr},
                      {"slug", "demo-keyboard"},
                      {"name", kDemoGameName},
                      {"platform", "web"},
                      {"config_version", state.config_version},
                      {"resolved_at", now_text()}});
}

// A save or reset must name the version it was based on.
std::optional<ComputedReply> stale(const State& state, const json& body) {
  // A missing field reads as null, which equals no number, so leaving it out is a conflict too. At
  // version 3 a body with 2 gets a 409 naming 3, from which the editor can reload; nullopt means
  // the caller may go on.
  if (body.value("expected_config_version", json()) == state.config_version) return std::nullopt;
  return answer(409, {{"error", {{"code", "CONFIG_VERSION_CONFLICT"},
                                 {"details", {{"current_config_version", state.config_version}}},
                                 {"retry_after_ms", nullptr}}}});
}

ComputedReply save_values(State& state, const json& body) {
  if (!body.contains("values") || !body["values"].is_object()) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"values", "object"}}}});
  }
  // The new object replaces the old one whole and is not merged: saving {"theme": "night"} after
  // {"jump_height": 7} puts the jump height back to its default of 3.
  state.control_values = body["values"];
  ++state.settings_version;
  state.updated_at = now_text();
  return answer(200, controls_document(state));
}

// The requests below "/v1/games/{id}", by method and what follows the id.
ComputedReply game_request(State& state, const std::string& method, std::string_view rest, const json& body) {
  // The caller holds the state's mutex, since several branches write. rest keeps its leading
  // slash, and is empty for the game itself. A method and path that no branch takes fall through
  // to the 404 at the end.
  if (method == "GET" && rest.empty()) return answer(200, game_summary(state));
  if (method == "GET" && rest == "/actions") return answer(200, {{"items", actions()}});
  if (method == "GET" && rest == "/config") return answer(200, editor_config(state));
  if (method == "GET" && rest == "/templates") {
    return answer(200, {{"items", json::array({{{"template_id", "rose-jump"}, {"name", "Una rosa hace saltar"},
                                                {"rules", default_rules()}}})}});
  }
  if (method == "GET" && rest == "/controls") return answer(200, controls_document(state));
  if (method == "PUT" && rest == "/controls/values") return save_values(state, body);
  if (method == "POST" && rest == "/config/validate") {
    // Checks no more than that rules is an array, and changes nothing. document_bytes is the size
    // of the whole body written compactly, not of the rules alone.
    const bool valid = body.contains("rules") && body["rules"].is_array();
    return answer(200, {{"valid", valid}, {"document_bytes", body.dump().size()}, {"issues", json::array()},
                        {"warnings", json::array()}});
  }
  if (method == "POST" && rest == "/preview") {
    return answer(200, {{"matched", json::array()}, {"actions", json::array()}});
  }
  if (method == "POST" && rest == "/test-event") return answer(200, {{"accepted", true}});
  if (method == "PUT" && rest == "/config") {
    // The version is compared before the rules are looked at, so an outdated save with malformed
    // rules gets the 409 and not the 422. Nothing is written until both checks pass.
    if (auto conflict = stale(state, body)) return *conflict;
    if (!body.contains("rules") || !body["rules"].is_array()) {
      return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"rules", "array"}}}});
    }
    state.rules = body["rules"];
    state.is_default = false;
    ++state.config_version;
    state.updated_at = now_text();
    return answer(200, editor_config(state));
  }
  if (method == "POST" && rest == "/config/reset") {
    if (auto conflict = stale(state, body)) return *conflict;
    state.rules = default_rules();
    state.is_default = true;
    // A reset moves the version forward as a save does. If it went back to 1, the next save would
    // reuse 2, and an agent holding the earlier "cfg-2" would get a 304 for rules it does not
    // have.
    ++state.config_version;
    state.updated_at = now_text();
    return answer(200, editor_config(state));
  }
  return error(404, "COMMON_NOT_FOUND");
}

json gift_catalogue(const std::string& media_base) {
  json items = json::array();
  using Gift = std::tuple<const char*, const char*, int>;
  // The same three gifts as in event_mix.cpp, here with string ids. Each image_url leads to the
  // gift picture route of files_routes.cpp, such as "/v1/media/gifts/5655.png" after the base
  // address.
  for (const auto& [id, name, diamonds] : {Gift{"5655", "Rose", 1}, Gift{"5487", "Finger Heart", 5}, Gift{"11046", "Galaxy", 1000}}) {
    items.push_back({{"gift_id", id},
                     {"name", name},
                     {"diamond_count", diamonds},
                     {"image_url", media_base + "/v1/media/gifts/" + id + ".png"}});
  }
  return {{"catalog_version", "demo-1"}, {"items", std::move(items)}, {"user_region", "ES"}};
}

}  // namespace

GamesStandin::GamesStandin(RouteTable& routes) : state_(std::make_shared<State>()) {
  state_->rules = default_rules();
  state_->updated_at = kCreatedAt;
  // The handlers capture this shared pointer and not the object, so the state lives as long as any
  // of them does.
  auto state = state_;

  routes.authed("POST", "/v1/agent/games/resolve", [state](const json& body, const RecordedRequest&) {
    std::lock_guard lock(state->mutex);
    return resolve(*state, body);
  });
  routes.authed_raw("GET", "/v1/agent/games/*", [state](const RecordedRequest& request) {
    std::lock_guard lock(state->mutex);
    return agent_config(*state, request);
  });
  routes.authed("GET", "/v1/games", [state](const json&, const RecordedRequest& request) {
    const std::string platform = query_value(request, "platform");
    std::lock_guard lock(state->mutex);
    json items = json::array();
    // catalogue builds a new array for each call, so its items can be moved out without touching
    // the state. The platform is read before the move; an empty one lets every game through.
    for (json& game : catalogue(*state)) {
      if (platform.empty() || game["platform"] == platform) items.push_back(std::move(game));
    }
    return answer(200, {{"items", std::move(items)}, {"next_cursor", nullptr}});
  });
  // Each method gets its own handler, which remembers the method by pointer; that stays valid
  // because string literals last for the whole program.
  for (const char* method : {"GET", "PUT", "POST"}) {
    routes.authed(method, "/v1/games/*", [state, method](const json& body, const RecordedRequest& request) {
      // The views below point into this string, so it has to be a named local that lives until the
      // handler returns.
      const std::string path = request.path();
      const std::string_view below = std::string_view(path).substr(kGamePrefix.size());
      // "/v1/games/abc/config" gives the id "abc" and the rest "/config". Without a further slash,
      // find returns npos, the id takes everything and rest is empty.
      const std::string_view id = below.substr(0, below.find('/'));
      const std::string_view rest = below.substr(id.size());
      // Held for the whole request, so a version check and the write after it are one step. The
      // mutex is not recursive: the helpers called from here must not lock it again.
      std::lock_guard lock(state->mutex);
      if (id == kDemoGameId) return game_request(*state, method, rest, body);
      // The other games answer a GET of their summary and nothing below it, such as "/config";
      // that ends in the same 404 as an unknown id.
      for (json& game : catalogue(*state)) {
        if (game["game_id"] == id && std::string_view(method) == "GET" && rest.empty()) return answer(200, game);
      }
      return error(404, "GAME_NOT_FOUND");
    });
  }
  // The history comes from constants, so this handler needs neither the state nor its lock.
  routes.authed("GET", "/v1/account/game-sessions",
                [](const json&, const RecordedRequest& request) { return sessions_page(request); });
  // The base address is read once, when the route is added, and kept in the handler.
  routes.authed("GET", "/v1/gifts", [media = routes.cloud().base_url()](const json&, const RecordedRequest&) {
    return answer(200, gift_catalogue(media));
  });
}

void GamesStandin::set_web_release(json release) {
  std::lock_guard lock(state_->mutex);
  // Stored as given, without checks, and shown as "release" in the game's summary from the next
  // request on. A null takes the release away again.
  state_->web_release = std::move(release);
}

std::function<ConfigVersions()> GamesStandin::config_versions() const {
  // The function holds its own reference to the state, so it can outlive this object, and takes
  // the lock at each call to read the version of that moment. The demo game alone is listed; the
  // Roblox and GTA games are not.
  return [state = state_] {
    std::lock_guard lock(state->mutex);
    return ConfigVersions{{kDemoGameId, state->config_version}};
  };
}

}  // namespace qv::testing::standins
