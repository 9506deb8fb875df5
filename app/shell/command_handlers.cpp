// shell/command_handlers.cpp - the rejection and error texts of command handlers.
#include "shell/command_handlers.hpp"

#include "qv/log/log.hpp"

namespace qv::app::shell {
namespace {
constexpr log::Target kLog{"shell.commands"};
}  // namespace

std::string invalid_args_json(std::string_view command, std::string_view key, std::string_view message) {
  json::Value rejection = json::Value::object();
  rejection["code"] = "SHELL_INVALID_ARGS";
  rejection["message"] = "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                         "`: " + std::string(message);
  return json::to_text(rejection);
}

std::string internal_error_json(std::string_view command, std::string_view error) {
  kLog.error("ipc.internal_error", {{"command", command}, {"error", error}});
  return detail::command_error_json(platform::CommandError::from_code("COMMON_INTERNAL"));
}

namespace detail {

std::string command_error_json(const platform::CommandError& error) {
  std::expected<json::Value, std::string> value = json::to_value(error);
  if (!value) return R"({"code":"COMMON_INTERNAL","i18n_key":"errors:COMMON_INTERNAL","retry_after_ms":null})";
  return json::to_text(*value);
}

}  // namespace detail
}  // namespace qv::app::shell
