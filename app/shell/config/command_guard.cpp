// shell/config/command_guard.cpp - refusing shell operations the calling window is not granted.
#include "shell/config/command_guard.hpp"

#include <utility>

#include "qv/json/value.hpp"
#include "shell/config/error.hpp"

namespace qv::app::shell_config {

std::string refusal_json(std::string_view key) {
  // Appended rather than "`" + text: GCC 12 at -O3 takes that operator+ for an overlapping copy.
  std::string quoted("`");
  quoted += key;
  quoted += '`';
  const Error error{Code::NotAllowed, std::move(quoted)};
  const json::Value body = {{"code", std::string(code_name(error.code))}, {"message", error.message()}};
  return json::to_text(body);
}

qv::shell::CommandDispatcher guard_commands(std::shared_ptr<const Permissions> permissions,
                                            qv::shell::CommandDispatcher inner) {
  return [permissions = std::move(permissions), inner = std::move(inner)](qv::shell::CommandCall& call) {
    // Each window holds one web view, labelled like the window.
    const Caller caller{call.window_label(), call.window_label(), PageContext::Local};
    if (!permissions->allows(call.name(), caller)) {
      call.reject(refusal_json(call.name()));
      return true;
    }
    return inner ? inner(call) : false;
  };
}

}  // namespace qv::app::shell_config
