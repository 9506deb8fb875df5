// qv/shell/command_call.hpp - one command call from a page, and the dispatcher that answers it.
//
// A page calls a command with a name and a JSON object of arguments and waits for one answer. The
// shell hands each call to the application's dispatcher on the main thread. A dispatcher that
// knows the name takes the call (moves it out) and answers it exactly once, at once (a synchronous
// command) or later from any thread (an asynchronous one); one that does not know the name leaves
// the call alone and returns false, and the shell answers with its unknown-command rejection. A
// call destroyed without an answer is answered with "SHELL_COMMAND_DROPPED", so a page never waits
// for a handler that has gone.
//
// Lives on: any thread, one owner at a time (move-only); the reply may be sent from any thread.
#pragma once

#include <functional>
#include <string>

#include "qv/shell/error.hpp"

namespace qv::shell {

class CommandCall {
 public:
  // Receives the answer: `ok` with the result's JSON text, or not `ok` with the error's JSON text.
  using Reply = std::move_only_function<void(bool ok, std::string json)>;

  CommandCall(std::string name, std::string args_json, std::string window_label, Reply reply);
  CommandCall(CommandCall&& other) noexcept;
  CommandCall& operator=(CommandCall&& other) noexcept;
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;
  ~CommandCall();

  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  // Compact JSON text of one object ("{}" when the page gave no arguments).
  [[nodiscard]] const std::string& args_json() const noexcept { return args_json_; }
  // Label of the window whose page made the call ("main").
  [[nodiscard]] const std::string& window_label() const noexcept { return window_label_; }

  // Answers with the command's result, JSON text ("null" for a command without a result). Text
  // that is not JSON reaches the page as a "SHELL_INVALID_JSON" error instead. Later answers are
  // ignored.
  void resolve(std::string result_json);
  // Answers with the command's error, JSON text (a serialised CommandError).
  void reject(std::string error_json);
  [[nodiscard]] bool answered() const noexcept { return !reply_; }

 private:
  void answer(bool ok, std::string json);

  std::string name_;
  std::string args_json_;
  std::string window_label_;
  Reply reply_;
};

// The application's command table. Runs on the shell's main thread. Returns false, leaving `call`
// untouched, when no command of that name exists; otherwise takes `call` and answers it.
using CommandDispatcher = std::function<bool(CommandCall& call)>;

// The JSON text of a rejection made by the shell itself:
// {"code":"SHELL_UNKNOWN_COMMAND","message":"comando desconocido: `x`"}.
[[nodiscard]] std::string shell_error_json(const Error& error);

}  // namespace qv::shell
