// qv/shell/page_messages.hpp - reading and writing the JSON messages between a page and the shell.
//
// The message forms are listed in qv/shell/page_channel.hpp. Reading checks the whole shape: an
// invoke needs a non-negative integer id, a non-empty command name and, when present, an object
// of arguments; an emit needs an event name and takes a missing payload as null. Messages come
// from any script in the window: they are read through the strict reader, so one nested deeper
// than its cap (qv/json/node.hpp) is refused as Code::InvalidMessage.
//
// Lives on: any thread (pure functions).
// Errors: qv::shell::Error (Code::InvalidMessage, Code::InvalidJson).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qv/shell/error.hpp"

namespace qv::shell {

struct InvokeMessage {
  std::uint64_t id = 0;
  std::string cmd;
  std::string args_json;  // compact object text
};

struct EmitMessage {
  std::string event;
  std::string payload_json;
};

using PageMessage = std::variant<InvokeMessage, EmitMessage>;

struct PageMessageError {
  Error error;
  std::optional<std::uint64_t> id;  // set when the message carried a readable id
};

[[nodiscard]] std::expected<PageMessage, PageMessageError> read_page_message(std::string_view text);

// {"kind":"reply",...} with the body copied as it is; a body that is not JSON becomes a
// "SHELL_INVALID_JSON" error reply.
[[nodiscard]] std::string reply_message(std::uint64_t id, bool ok, std::string_view json);
// {"kind":"event","event":name,"payload":payload}; the payload must already be valid JSON
// (it is copied as it is).
[[nodiscard]] std::string event_message(std::string_view name, std::string_view payload_json);

// ASCII letters, digits and "-", "/", ":", "_"; at least one character.
[[nodiscard]] bool is_valid_event_name(std::string_view name) noexcept;

}  // namespace qv::shell
