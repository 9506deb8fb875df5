// qv/shell/command_call.cpp - the answer-once rule of a command call.
#include "qv/shell/command_call.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "qv/shell/error.hpp"

namespace qv::shell {

CommandCall::CommandCall(std::string name, std::string args_json, std::string window_label, Reply reply)
    : name_(std::move(name)),
      args_json_(std::move(args_json)),
      window_label_(std::move(window_label)),
      reply_(std::move(reply)) {}

CommandCall::CommandCall(CommandCall&& other) noexcept
    : name_(std::move(other.name_)),
      args_json_(std::move(other.args_json_)),
      window_label_(std::move(other.window_label_)),
      reply_(std::exchange(other.reply_, nullptr)) {}

CommandCall& CommandCall::operator=(CommandCall&& other) noexcept {
  if (this != &other) {
    if (reply_) {
      answer(false, shell_error_json(Error{Code::CommandDropped, name_}));
    }
    name_ = std::move(other.name_);
    args_json_ = std::move(other.args_json_);
    window_label_ = std::move(other.window_label_);
    reply_ = std::exchange(other.reply_, nullptr);
  }
  return *this;
}

CommandCall::~CommandCall() {
  if (reply_) {
    answer(false, shell_error_json(Error{Code::CommandDropped, name_}));
  }
}

void CommandCall::resolve(std::string result_json) { answer(true, std::move(result_json)); }

void CommandCall::reject(std::string error_json) { answer(false, std::move(error_json)); }

void CommandCall::answer(bool ok, std::string json) {
  if (!reply_) {
    return;
  }
  Reply reply = std::exchange(reply_, nullptr);
  reply(ok, std::move(json));
}

std::string shell_error_json(const Error& error) {
  nlohmann::json value = nlohmann::json::object();
  value["code"] = std::string(code_name(error.code));
  value["message"] = error.message();
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::shell
