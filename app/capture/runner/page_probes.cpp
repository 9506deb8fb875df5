// capture/runner/page_probes.cpp - cookie rule, account probe and room lookup readings.
#include "capture/runner/page_probes.hpp"

#include <algorithm>
#include <array>

#include "capture/runner/unique_id.hpp"
#include "qv/json/json.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::capture {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

const json::Value* member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

bool is_integer(const json::Value* value, std::int64_t expected) {
  if (value == nullptr || !value->is_number_integer()) return false;
  if (value->is_number_unsigned()) return expected >= 0 && value->get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
  return value->get<std::int64_t>() == expected;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace

bool is_numeric_id(std::string_view text) {
  return !text.empty() && text.size() <= 20 && std::ranges::all_of(text, is_ascii_digit);
}

bool has_session_cookie(const std::vector<Cookie>& cookies) {
  static constexpr std::array<std::string_view, 4> kNames = {"sessionid", "sid_tt", "sessionid_ss", "sid_guard"};
  return std::ranges::any_of(cookies, [](const Cookie& cookie) {
    return !cookie.value.empty() && std::ranges::find(kNames, cookie.name) != kNames.end();
  });
}

std::string account_probe_expression() { return tiktok_capture::url_expression(kAccountProbePath); }

AccountProbe read_account_probe(const FetchResponse& reply) {
  const auto body = json::read_text<json::Value>(reply.body);
  if (!body) return ProbeUnreadable{};
  const json::Value* data = member(*body, "data");
  if (data != nullptr && is_integer(member(*data, "error_code"), 13)) return ProbeNoSession{};
  const std::string* message = string_member(*body, "message");
  if (reply.status != 200 || message == nullptr || *message != "success" || data == nullptr) return ProbeUnreadable{};
  const std::string* user_id = string_member(*data, "user_id_str");
  const std::string* username = string_member(*data, "username");
  const std::string* screen_name = string_member(*data, "screen_name");
  const std::string_view nickname = screen_name == nullptr ? std::string_view() : text::trim(*screen_name);
  if (user_id == nullptr || !is_numeric_id(*user_id) || username == nullptr || !is_handle(*username) ||
      nickname.empty()) {
    return ProbeUnreadable{};
  }
  return tiktok_capture::TikTokAccount{*user_id, *username, std::string(nickname)};
}

std::string room_lookup_expression(std::string_view unique_id) {
  return tiktok_capture::url_expression(kRoomLookupPath, unique_id);
}

RoomAnswer read_room_lookup(const std::optional<FetchResponse>& reply) {
  RoomAnswer answer;
  if (!reply || reply->status == 0) return answer;
  const auto body = json::read_text<json::Value>(reply->body);
  if (!body || !body->is_object()) return answer;

  const json::Value* data = member(*body, "data");
  const json::Value* user = data == nullptr ? nullptr : member(*data, "user");
  if (is_integer(member(*body, "statusCode"), kUnknownUserStatusCode)) {
    answer.result.kind = RoomResult::Kind::NotFound;
  } else if (reply->status == 200 && user != nullptr) {
    const json::Value* status = member(*user, "status");
    if (is_integer(status, 4)) {
      answer.result.kind = RoomResult::Kind::NotLive;
    } else if (is_integer(status, 2)) {
      const std::string* room = string_member(*user, "roomId");
      if (room != nullptr && !room->empty() && std::ranges::all_of(*room, is_ascii_digit)) {
        answer.result = RoomResult::live(*room);
      }
    }
  }

  if (user != nullptr) {
    const std::string* id = string_member(*user, "id");
    const std::string* handle = string_member(*user, "uniqueId");
    if (id != nullptr && is_numeric_id(*id) && id->front() != '0' && handle != nullptr) {
      answer.owner = RoomOwner{*id, *handle};
    }
  }
  return answer;
}

}  // namespace qv::app::capture
