// standins/cloud_standin.cpp - the stand-in cloud's routes over one seeded account.
#include "cloud_standin.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>

#include "files_routes.hpp"

namespace qv::testing::standins {

struct CloudStandin::State {
  std::mutex mutex;  // guards everything below; handlers run on the server thread, tests read
  SeededAccount account;
  bool deleted = false;
  std::set<std::string> access_tokens;
  std::set<std::string> refresh_tokens;
  // Null means not linked, here and for `roblox`; the links route returns both values as they are.
  json tiktok = nullptr;
  json roblox = nullptr;
  // `is_default` stays true until the first PUT of the preferences.
  json preferences = {{"language", "es"}, {"theme", "dark"}, {"is_default", true}};
  std::mt19937_64 random{std::random_device{}()};
};

namespace {

using Handler = std::function<ComputedReply(CloudStandin::State& state, const json& body, const RecordedRequest& request)>;

// Gives 32 hex digits, 128 bits. The engine yields full 64-bit values, so the remainder by 16
// favours no digit. Each draw changes the engine, so the caller has to hold the state's mutex.
std::string random_text(CloudStandin::State& state) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 32; ++i) text += kDigits[state.random() % 16];
  return text;
}

// Encodes with the URL alphabet and leaves out the "=" padding. "Hi" is 0x48 0x69, giving v =
// 0x486900, whose top three groups of six bits are 18, 6 and 36, so the result is "SGk". Empty
// text gives an empty string.
std::string base64url(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // The test adds to `i` rather than subtracting from the size, which is unsigned and would wrap
  // for texts shorter than two bytes.
  for (; i + 2 < text.size(); i += 3) {
    // The casts to unsigned char matter for bytes from 0x80 up: as a negative char, such a byte
    // would spread its sign bits over its neighbours.
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
  }
  // One byte left over fills two characters and two bytes fill three; the unused low bits are
  // zero.
  if (i + 1 == text.size()) {
    const unsigned v = static_cast<unsigned char>(text[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (i + 2 == text.size()) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

json user_record(const SeededAccount& account) {
  return {{"user_id", account.user_id}, {"email", account.email}, {"email_verified", true}, {"roles", {"streamer"}}};
}

// A new session: an access token shaped as the cloud's ("<header>.<payload>.<signature>").
json new_session(CloudStandin::State& state) {
  // Only the shape is that of a signed token: the last part is random text, and `signed_in` looks
  // the whole string up in a set without decoding it.
  const std::string access = base64url(R"({"alg":"none"})") + "." +
                             base64url(json{{"sid", "s-" + random_text(state).substr(0, 8)}}.dump()) + "." +
                             random_text(state);
  const std::string refresh = "r-" + random_text(state);
  // Earlier tokens are kept, so several sessions can be open at once. The lifetimes in the answer
  // are only reported; nothing here ends a token by time.
  state.access_tokens.insert(access);
  state.refresh_tokens.insert(refresh);
  return {{"access_token", access},       {"refresh_token", refresh},
          {"expires_in", 900},            {"refresh_expires_in", 2'592'000},
          {"must_change_password", false}, {"user", user_record(state.account)}};
}

std::string lower(std::string text) {
  // The cast to unsigned char is required, since `std::tolower` is undefined for negative values
  // other than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A missing key and a value that is not a string both give an empty string, so handlers treat the
// two alike and need no type check of their own.
std::string text_of(const json& body, const char* key) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Expects the state's mutex to be held. "Bearer " is seven characters and matched with its case,
// and what follows must equal a stored token exactly.
bool signed_in(const CloudStandin::State& state, const RecordedRequest& request) {
  const std::optional<std::string> header = request.header("Authorization");
  return header && header->starts_with("Bearer ") && state.access_tokens.contains(header->substr(7));
}

ComputedReply login(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  // The stored address is lower case, kept so by the constructor and `change_email`, so only the
  // incoming one is folded here. A deleted account, a wrong address and a wrong password get the
  // same answer.
  if (state.deleted || lower(text_of(body, "email")) != state.account.email ||
      text_of(body, "password") != state.account.password) {
    return error(401, "AUTH_INVALID_CREDENTIALS");
  }
  return answer(200, new_session(state));
}

// Only the seeded account exists; a new address is refused as the cloud refuses a conflict.
ComputedReply register_account(CloudStandin::State&, const json&, const RecordedRequest&) {
  return error(409, "COMMON_CONFLICT", {{"reason", "registration_closed_in_demo"}});
}

ComputedReply refresh(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  const std::string token = text_of(body, "refresh_token");
  // The erase both tests the token and spends it, so a refresh token works once: presenting it a
  // second time gives 401.
  if (state.deleted || state.refresh_tokens.erase(token) == 0) return error(401, "AUTH_TOKEN_INVALID");
  return answer(200, new_session(state));
}

ComputedReply change_password(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  if (text_of(body, "current_password") != state.account.password) return error(401, "AUTH_INVALID_CREDENTIALS");
  const std::string next = text_of(body, "new_password");
  // The length is counted in bytes: seven ASCII characters are refused, eight pass.
  if (next.size() < 8) return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"new_password", "too_short"}}}});
  state.account.password = next;
  // Both sets are emptied before `new_session` adds the fresh pair; the other way round the tokens
  // just handed out would be lost. The token that made this call stops working as well.
  state.access_tokens.clear();
  state.refresh_tokens.clear();
  return answer(200, new_session(state));
}

ComputedReply change_email(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  if (text_of(body, "current_password") != state.account.password) return error(401, "AUTH_INVALID_CREDENTIALS");
  const std::string email = lower(text_of(body, "new_email"));
  // An "@" anywhere is enough. A missing address arrives as an empty string and fails here too.
  if (email.find('@') == std::string::npos) {
    return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"new_email", "invalid"}}}});
  }
  // Open sessions keep their tokens, and the next login has to use the new address.
  state.account.email = email;
  return answer(200, {{"changed", true}, {"email", email}, {"email_verified", false}, {"verification_sent", true}});
}

ComputedReply delete_account(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  if (text_of(body, "current_password") != state.account.password) return error(401, "AUTH_INVALID_CREDENTIALS");
  state.deleted = true;
  // With no access token left, account routes answer 401 from here on, the one that made this call
  // included.
  state.access_tokens.clear();
  state.refresh_tokens.clear();
  state.tiktok = nullptr;
  state.roblox = nullptr;
  return answer(200, {{"deleted", true}});
}

// Shared by the manual and the agent's route, which differ only in `verified_by`: "agent" reports
// the ownership as verified, "manual" as unverified. Linking again replaces the whole record,
// `linked_at` included.
ComputedReply link_tiktok(CloudStandin::State& state, const json& body, std::string verified_by) {
  const std::string handle = text_of(body, "unique_id");
  if (handle.empty()) return error(422, "COMMON_VALIDATION_FAILED", {{"fields", {{"unique_id", "required"}}}});
  const std::string stamp = now_text();
  // `body` is const, and reading an absent key of a const json object is undefined, hence the
  // `contains` test first. The id may stay null until `fill_user_id` supplies it.
  const json id = body.contains("tiktok_user_id") ? body["tiktok_user_id"] : json(nullptr);
  const json nickname = body.contains("nickname") && body["nickname"].is_string() ? body["nickname"] : json(handle);
  state.tiktok = {{"tiktok_user_id", id},     {"unique_id", handle},   {"nickname", nickname},
                  {"verified_by", verified_by}, {"linked_at", stamp}, {"updated_at", stamp}};
  const bool verified = verified_by == "agent";
  return answer(200, {{"result", "linked"}, {"ownership", verified ? "verified" : "unverified"}, {"tiktok", state.tiktok}});
}

ComputedReply fill_user_id(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  // The null test has to come first: indexing a null json that is not const turns it into an
  // object, and the account would then look linked. A handle other than the linked one is ignored
  // with a 200, not refused.
  if (state.tiktok.is_null() || state.tiktok["unique_id"] != text_of(body, "unique_id")) {
    return answer(200, {{"result", "ignored"}, {"reason", "not_linked"}});
  }
  state.tiktok["tiktok_user_id"] = text_of(body, "tiktok_user_id");
  state.tiktok["updated_at"] = now_text();
  return answer(200, {{"result", "filled"}, {"reason", nullptr}});
}

// The Roblox users the lookup knows.
std::optional<json> roblox_user(const std::string& id) {
  // Ids are compared as text. The two entries differ in `also_place`, so a caller can meet both
  // values.
  if (id == "261") return json{{"roblox_user_id", id}, {"name", "shedletsky"}, {"display_name", "Shedletsky"}, {"also_place", false}};
  if (id == "156") return json{{"roblox_user_id", id}, {"name", "builderman"}, {"display_name", "Builderman"}, {"also_place", true}};
  return std::nullopt;
}

ComputedReply set_preferences(CloudStandin::State& state, const json& body, const RecordedRequest&) {
  // Only these two keys are taken, and only as strings; anything else in the body is dropped
  // without an error, and the answer shows what is in force.
  for (const char* key : {"language", "theme"}) {
    if (body.contains(key) && body[key].is_string()) state.preferences[key] = body[key];
  }
  state.preferences["is_default"] = false;
  return answer(200, state.preferences);
}

// The user's flags: every feature of the agent on but automatic updates, which the updates stand-in
// switches; the e-mail needs no verification.
// GTA V kits install only where a GTA V folder is found, never here: the demo user's catalogue
// hides the GTA V games.
json user_flags(bool auto_update) {
  return {{"observer_mode", true},    {"email_verification_required", false}, {"tiktok_manual_account", true},
          {"tiktok_relink", true},    {"rules_editor", true},                  {"rule_test_event", true},
          {"games_gta", false},       {"games_web", true},                     {"roblox_bridge", true},
          {"metrics_compare", true},  {"metrics_csv_export", true},            {"agent_auto_update", auto_update}};
}

// The agent state's flags: overlays and the rules of live profiles on. The overlays' beta channel
// stays off: the overlay CDN stand-in offers no package of its own on it.
json agent_flags() { return {{"overlays", true}, {"overlays_beta", false}, {"live_actions", true}}; }

// The agent state's version: a new one each time the update policy is replaced.
std::string state_version(const UpdatePolicy& policy) { return "demo-" + std::to_string(policy.revision + 1); }

// A route's handler behind the update gate, with the parsed body, the state locked and, for
// account routes, the token checked.
ReplyFunction route(const std::shared_ptr<CloudStandin::State>& state, Handler handler, bool needs_session,
                    std::shared_ptr<UpdateGate> gate) {
  return [state, handler = std::move(handler), needs_session, gate = std::move(gate)](const RecordedRequest& request) {
    // The gate comes before the body and the token are looked at, so an agent it refuses gets that
    // refusal even with a bad body or no session.
    if (auto refused = gate->refusal(request)) return *std::move(refused);
    // An empty body counts as an empty object, so requests without one reach their handler. The
    // last argument makes a parse error return a discarded value instead of throwing.
    const json body = json::parse(request.body.empty() ? std::string("{}") : request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return error(400, "COMMON_VALIDATION_FAILED");
    // Held until the handler returns. `std::mutex` is not recursive, so a handler must not lock it
    // again, for instance by calling a `SessionCheck`.
    std::lock_guard lock(state->mutex);
    if (needs_session && !signed_in(*state, request)) return error(401, "AUTH_TOKEN_INVALID");
    return handler(*state, body, request);
  };
}

// Takes the lock itself, for routes that do not come through `route`. It shares ownership of the
// state, so the check stays usable for as long as somebody holds it.
SessionCheck session_check(std::shared_ptr<CloudStandin::State> state) {
  return [state = std::move(state)](const RecordedRequest& request) {
    std::lock_guard lock(state->mutex);
    return signed_in(*state, request);
  };
}

}  // namespace

// Members are built in the order the class declares them, so `control_` gets a callback that uses
// `roblox_` before `roblox_` exists. That works because the callback is only stored during
// construction; calling it there would reach an unbuilt object.
CloudStandin::CloudStandin(SeededAccount account)
    : state_(std::make_shared<State>()),
      routes_(cloud_, session_check(state_)),
      games_(routes_),
      control_(routes_, games_.config_versions(), [this] { return roblox_.sessions(); }),
      roblox_(routes_, [this](const char* type, json data) { control_.push(type, std::move(data)); }),
      ingest_(routes_),
      live_profiles_(routes_),
      updates_(routes_, [this](const char* type, json data) { control_.push(type, std::move(data)); }),
      metrics_(routes_, ingest_, cloud_.base_url()) {
  add_file_routes(routes_);
  state_->account = std::move(account);
  // `login` compares against a lower case address, so a caller's mixed case is folded once here.
  state_->account.email = lower(state_->account.email);
  const auto open = [this](const char* method, const char* path, Handler handler) {
    cloud_.on(method, path).reply_with(route(state_, std::move(handler), false, routes_.gate()));
  };
  const auto authed = [this](const char* method, const char* path, Handler handler) {
    cloud_.on(method, path).reply_with(route(state_, std::move(handler), true, routes_.gate()));
  };
  // Makes a handler that gives the same status and body to each request.
  const auto fixed = [](unsigned status, json body) {
    return [status, body = std::move(body)](State&, const json&, const RecordedRequest&) { return answer(status, body); };
  };

  open("GET", "/healthz", fixed(200, {{"status", "ok"}}));
  open("POST", "/v1/auth/login", login);
  open("POST", "/v1/auth/register", register_account);
  open("POST", "/v1/auth/refresh", refresh);
  open("POST", "/v1/auth/password/forgot", fixed(202, {{"sent", true}}));
  authed("POST", "/v1/auth/logout", [](State& s, const json&, const RecordedRequest& request) {
    // The header can be dereferenced unchecked because `signed_in` has already found it with its
    // "Bearer " prefix. Only the presented access token is dropped.
    s.access_tokens.erase(request.header("Authorization")->substr(7));
    return ComputedReply{204, {}};
  });
  authed("POST", "/v1/auth/password/change", change_password);
  authed("GET", "/v1/auth/me", [](State& s, const json&, const RecordedRequest&) { return answer(200, user_record(s.account)); });
  authed("POST", "/v1/auth/email/verification/resend", [](State& s, const json&, const RecordedRequest&) {
    return answer(200, {{"sent", true}, {"email", s.account.email}, {"expires_in", 900}});
  });
  authed("PUT", "/v1/account/email", change_email);
  authed("DELETE", "/v1/account", delete_account);
  authed("GET", "/v1/account/links", [](State& s, const json&, const RecordedRequest&) {
    return answer(200, {{"tiktok", s.tiktok}, {"roblox", s.roblox}});
  });
  authed("POST", "/v1/account/links/tiktok/manual",
         [](State& s, const json& body, const RecordedRequest&) { return link_tiktok(s, body, "manual"); });
  authed("POST", "/v1/account/links/tiktok",
         [](State& s, const json& body, const RecordedRequest&) { return link_tiktok(s, body, "agent"); });
  authed("DELETE", "/v1/account/links/tiktok", [](State& s, const json&, const RecordedRequest&) {
    // Copied before the link is cleared, since the answer reports the id that was removed. With
    // nothing linked the answer is still 200, with "deleted" false and a null id.
    const json removed = s.tiktok;
    s.tiktok = nullptr;
    return answer(200, {{"deleted", !removed.is_null()},
                        {"tiktok_user_id", removed.is_null() ? json(nullptr) : removed["tiktok_user_id"]}});
  });
  authed("POST", "/v1/account/links/tiktok/user-id", fill_user_id);
  authed("GET", "/v1/account/links/roblox/lookup", [](State&, const json&, const RecordedRequest& request) {
    const std::optional<json> user = roblox_user(query_value(request, "roblox_user_id"));
    if (!user) return error(422, "ROBLOX_USER_INVALID", {{"reason", "not_found"}});
    return answer(200, *user);
  });
  authed("PUT", "/v1/account/links/roblox", [](State& s, const json& body, const RecordedRequest&) {
    const std::string id = text_of(body, "roblox_user_id");
    // The same table answers the lookup route, so an id that cannot be looked up cannot be linked
    // either.
    if (!roblox_user(id)) return error(422, "ROBLOX_USER_INVALID", {{"reason", "not_found"}});
    s.roblox = {{"roblox_user_id", id}, {"linked_at", now_text()}};
    return answer(200, {{"result", "linked"}, {"roblox", s.roblox}});
  });
  authed("DELETE", "/v1/account/links/roblox", [](State& s, const json&, const RecordedRequest&) {
    const bool had = !s.roblox.is_null();
    s.roblox = nullptr;
    return answer(200, {{"deleted", had}});
  });
  authed("GET", "/v1/account/preferences", [](State& s, const json&, const RecordedRequest&) { return answer(200, s.preferences); });
  authed("PUT", "/v1/account/preferences", set_preferences);
  authed("GET", "/v1/flags/me", [this](State&, const json&, const RecordedRequest&) {
    // The switch is read on each request, so turning automatic updates on or off shows in the next
    // answer.
    return answer(200, {{"flags", user_flags(updates_.auto_update())}});
  });
  authed("GET", "/v1/agent/state", [this](State&, const json&, const RecordedRequest& request) {
    // One copy of the policy feeds the version, the ETag and the body, so they agree even if the
    // policy is replaced meanwhile. Revision 0 gives version "demo-1" and the ETag "state-demo-1"
    // in quotes.
    const UpdatePolicy policy = updates_.policy();
    const std::string version = state_version(policy);
    const std::string etag = "\"state-" + version + "\"";
    // A missing header is an empty optional and never equals the tag, so such a request gets the
    // full answer. Only a new policy revision changes the tag; the server time does not.
    if (request.header("If-None-Match") == etag) return ComputedReply{304, {}, {{"ETag", etag}}};
    const json latest = policy.latest_version ? json(*policy.latest_version) : json(nullptr);
    ComputedReply reply = answer(200, {{"state_version", version},
                                       {"server_time", now_text()},
                                       {"flags", agent_flags()},
                                       {"update_policy", {{"min_supported_version", policy.min_supported_version},
                                                          {"latest_version", latest}}},
                                       {"games", {{"version", "demo-1"}, {"count", 1}}}});
    reply.headers.emplace_back("ETag", etag);
    return reply;
  });
  authed("POST", "/v1/agent/gifts/regional", [](State&, const json& body, const RecordedRequest&) {
    // Only the number of gifts is used and nothing is stored; a missing or wrongly typed list
    // counts as zero and is still accepted.
    const std::size_t count = body.contains("gifts") && body["gifts"].is_array() ? body["gifts"].size() : 0;
    return answer(200, {{"accepted", count}});
  });
}

CloudStandin::~CloudStandin() = default;

Route CloudStandin::on_signed_in(std::string method, std::string path, ReplyFunction reply) {
  return routes_.authed_raw(std::move(method), std::move(path), std::move(reply));
}

}  // namespace qv::testing::standins
