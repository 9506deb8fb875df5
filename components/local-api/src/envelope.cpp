// qv/local_api/envelope.cpp - building the error envelope and JSON answers.
#include "qv/local_api/envelope.hpp"

#include <utility>

namespace qv::local_api {

// Turns a LocalApiError into the answer {"error": {"code", "details", "message"}} with the error's
// own status; successful answers share the last two functions. What goes into the details depends
// on the kind, and the payload must hold the type that belongs to that kind, as the factories in
// error.cpp set it, or std::get throws.
json::Value error_details(const LocalApiError& error) {
  const auto reason = [](std::string_view text) { return json::Value{{"reason", text}}; };
  switch (error.kind_) {
    case ErrorKind::OriginForbidden: return reason("host_not_loopback");
    case ErrorKind::ValidationFailed: {
      json::Value fields = json::Value::array();
      for (const LocalFieldError& item : std::get<std::vector<LocalFieldError>>(error.payload_)) {
        // One object for each failed field, in the order the payload lists them.
        fields.push_back({{"field", item.field}, {"rule", item.rule}, {"param", item.param}});
      }
      return json::Value{{"fields", std::move(fields)}};
    }
    case ErrorKind::KeyInvalid: return reason(as_str(std::get<KeyInvalidReason>(error.payload_)));
    // Handed on as the caller built it, so the caller chooses the members, such as "reason" or
    // "game_id".
    case ErrorKind::NotFound: return std::get<json::Value>(error.payload_);
    case ErrorKind::LiveStartDisabled: return reason("games_start_live_off");
    case ErrorKind::LiveStartFailed: return reason(std::get<std::string>(error.payload_));
    // Falls through to the empty object: the client learns the code and the general message, and
    // nothing about the cause.
    case ErrorKind::Internal: break;
  }
  return json::Value::object();
}

json::Value error_object(const LocalApiError& error) {
  return json::Value{{"code", error.code()}, {"details", error_details(error)}, {"message", error.message()}};
}

Response error_response(const LocalApiError& error) {
  return json_response(error.http_status(), json::Value{{"error", error_object(error)}});
}

Response json_response(unsigned status, const json::Value& value) { return json_text_response(status, json::to_text(value)); }

// `text` has to be finished JSON, as it becomes the body unchecked; a caller that gives up its
// string saves a copy.
Response json_text_response(unsigned status, std::string text) {
  Response response;
  response.status = status;
  response.headers.reserve(4);  // with the three the guards add to a CORS route's answer: grown once
  response.headers.push_back({"content-type", std::string(kJsonContentType)});
  response.body = std::move(text);
  return response;
}

}  // namespace qv::local_api
