// fake_live/src/site_pages.cpp - the pages and JSON answers of the fake TikTok site.
#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>
#include <string_view>

#include "site_state.hpp"

namespace qv::testing {
namespace {

using Json = nlohmann::json;

std::string literal(const std::string& value) { return Json(value).dump(-1, ' ', true, Json::error_handler_t::replace); }

Page html(std::string title, std::string body) {
  return Page{200, "text/html; charset=utf-8",
              "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
                  "</body></html>",
              {}};
}

Page json_page(unsigned status, std::string body) { return Page{status, "application/json", std::move(body), {}}; }

// The handle from the query key "uniqueId" (percent-decoded), if any.
std::optional<std::string> query_value(const std::string& target, std::string_view key) {
  const auto url = boost::urls::parse_origin_form(target);
  if (!url) return std::nullopt;
  for (const auto& param : url->params()) {
    if (param.key == key) return std::string(param.value);
  }
  return std::nullopt;
}

bool signed_in(const FakeLive::State& state, const std::string& cookie) {
  if (!state.session_token) return false;
  const std::string wanted = "sessionid=" + *state.session_token;
  std::string_view rest = cookie;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    std::string_view part = rest.substr(0, end);
    while (part.starts_with(' ')) part.remove_prefix(1);
    if (part == wanted) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

Page room_answer(const FakeLive::State& state, const std::string& target) {
  const auto unique_id = query_value(target, "uniqueId");
  const auto found = unique_id ? state.handles.find(*unique_id) : state.handles.end();
  if (found == state.handles.end()) return json_page(200, R"({"statusCode":19881007,"data":{}})");
  Json user = {{"id", found->second.user_id}, {"uniqueId", found->first}, {"status", found->second.room_id ? 2 : 4}};
  if (found->second.room_id) user["roomId"] = *found->second.room_id;
  return json_page(200, Json{{"statusCode", 0}, {"data", {{"user", user}}}}.dump());
}

Page account_answer(const FakeLive::State& state, const std::string& cookie) {
  if (!state.account || !signed_in(state, cookie)) {
    return json_page(200, R"({"message":"error","data":{"error_code":13}})");
  }
  return json_page(200, Json{{"message", "success"},
                             {"data",
                              {{"user_id_str", state.account->user_id},
                               {"username", state.account->unique_id},
                               {"screen_name", state.account->nickname}}}}
                            .dump());
}

Page live_page(const FakeLive::State& state, const std::string& unique_id) {
  const auto found = state.handles.find(unique_id);
  const std::string room = found != state.handles.end() && found->second.room_id ? *found->second.room_id : "0";
  const std::string script =
      "<script>const room = " + literal(room) +
      ";"
      "window.framesReceived = 0;"
      "const socket = new WebSocket('ws://' + location.host + '/webcast/im/push/v2/?room_id=' + "
      "encodeURIComponent(room));"
      "socket.binaryType = 'arraybuffer';"
      "socket.onmessage = () => { window.framesReceived += 1; };</script>";
  return html("LIVE", "<h1 id=\"live\">LIVE</h1>" + script);
}

}  // namespace

Page answer(FakeLive::State& state, const std::string& method, const std::string& target, const std::string& cookie) {
  std::lock_guard lock(state.mutex);
  const std::string path = target.substr(0, target.find('?'));
  if (method == "GET") {
    if (const auto scripted = state.json.find(path); scripted != state.json.end()) {
      return json_page(scripted->second.status, scripted->second.body);
    }
  }
  if (method == "POST" && path == "/login") {
    state.session_token = "fake-session-" + std::to_string(state.next_token++);
    Page redirect{302, "text/plain", "", {}};
    redirect.headers.emplace_back("Location", "/");
    redirect.headers.emplace_back("Set-Cookie", "sessionid=" + *state.session_token + "; Path=/; HttpOnly; SameSite=Lax");
    return redirect;
  }
  if (method != "GET") return Page{405, "text/plain", "method not allowed", {}};
  if (path == "/") return html("TikTok", "<p id=\"home\">inicio</p>");
  if (path == "/login") {
    return html("Log in", "<form id=\"login\" method=\"post\" action=\"/login\"><input name=\"username\">"
                          "<button type=\"submit\">Log in</button></form>");
  }
  if (path == "/api-live/user/room") return room_answer(state, target);
  if (path == "/passport/web/account/info/") return account_answer(state, cookie);
  if (path.starts_with("/@")) {
    std::string handle = path.substr(2);
    if (handle.ends_with("/live")) return live_page(state, handle.substr(0, handle.size() - 5));
    if (state.handles.contains(handle)) return html("@" + handle, "<p id=\"profile\">" + handle + "</p>");
  }
  return Page{404, "text/plain", "not found", {}};
}

}  // namespace qv::testing
