// qv/shell/page_messages.cpp - the page message shapes over nlohmann::json.
#include "page_messages.hpp"

#include <nlohmann/json.hpp>

#include "qv/json/strict_reader.hpp"
#include "qv/shell/command_call.hpp"

namespace qv::shell {
namespace {

// Ordered: the page's and the back end's key order reach the other side unchanged.
using json = nlohmann::ordered_json;

std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::unexpected<PageMessageError> invalid(std::string detail, std::optional<std::uint64_t> id = std::nullopt) {
  return std::unexpected(PageMessageError{Error{Code::InvalidMessage, std::move(detail)}, id});
}

std::optional<std::uint64_t> read_id(const json& message) {
  const auto it = message.find("id");
  if (it == message.end() || !it->is_number_unsigned()) {
    return std::nullopt;
  }
  return it->get<std::uint64_t>();
}

}  // namespace

std::expected<PageMessage, PageMessageError> read_page_message(std::string_view text) {
  // Any script in the window may send messages: they are read with the depth cap of the strict
  // reader, so a deeply nested one is refused instead of exhausting the stack when re-serialised.
  std::expected<json, qv::json::ReadError> parsed = qv::json::read_text<json>(text);
  if (!parsed) {
    return invalid("se esperaba un objeto JSON: " + parsed.error().message);
  }
  if (!parsed->is_object()) {
    return invalid("se esperaba un objeto JSON");
  }
  const json& message = *parsed;
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) {
    return invalid("falta \"kind\"", read_id(message));
  }
  if (*kind == "invoke") {
    const std::optional<std::uint64_t> id = read_id(message);
    if (!id) {
      return invalid("\"id\" debe ser un entero no negativo");
    }
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
      return invalid("falta \"cmd\"", id);
    }
    const auto args = message.find("args");
    if (args != message.end() && !args->is_object() && !args->is_null()) {
      return invalid("\"args\" debe ser un objeto", id);
    }
    const bool has_args = args != message.end() && args->is_object();
    return InvokeMessage{*id, cmd->get<std::string>(), has_args ? compact(*args) : std::string("{}")};
  }
  if (*kind == "emit") {
    const auto event = message.find("event");
    if (event == message.end() || !event->is_string()) {
      return invalid("falta \"event\"");
    }
    const auto payload = message.find("payload");
    return EmitMessage{event->get<std::string>(), payload == message.end() ? std::string("null") : compact(*payload)};
  }
  return invalid("\"kind\" desconocido", read_id(message));
}

std::string reply_message(std::uint64_t id, bool ok, std::string_view body) {
  std::string error_body;
  if (!json::accept(body)) {
    ok = false;
    error_body = shell_error_json(Error{Code::InvalidJson, "respuesta del comando"});
    body = error_body;
  }
  std::string message = R"({"kind":"reply","id":)";
  message += std::to_string(id);
  message += ok ? R"(,"ok":true,"result":)" : R"(,"ok":false,"error":)";
  message += body;
  message += '}';
  return message;
}

std::string event_message(std::string_view name, std::string_view payload_json) {
  std::string message = R"({"kind":"event","event":)";
  message += compact(json(std::string(name)));
  message += R"(,"payload":)";
  message += payload_json;
  message += '}';
  return message;
}

bool is_valid_event_name(std::string_view name) noexcept {
  if (name.empty()) {
    return false;
  }
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace qv::shell
