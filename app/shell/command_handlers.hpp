// shell/command_handlers.hpp - typed command functions as handlers of the command table.
//
// A command function takes its decoded argument record (a type with a `json_shape` whose keys
// are the camelCase argument names) and answers `std::expected<Result, CommandError>`, or an
// awaitable of that when it is asynchronous. The handler decodes the call's arguments first: a
// missing key or a value of the wrong JSON type answers the shell's invalid-arguments rejection
//   {"code":"SHELL_INVALID_ARGS","message":"invalid args `email` for command `auth_login`: missing field `email`"}
// and the command does not run. A result is written in its declared key order (a json::Value as
// it is); an error as the CommandError's JSON. An exception escaping a command is logged
// "ipc.internal_error" and answers "COMMON_INTERNAL".
//
// Lives on: the handlers run where the table runs them (sync: the main thread; async: a task).
#pragma once

#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/json/json.hpp"
#include "qv/shell/command_call.hpp"
#include "shell/command_table.hpp"

namespace qv::app::shell {

// The rejection text for an argument the command could not decode.
[[nodiscard]] std::string invalid_args_json(std::string_view command, std::string_view key, std::string_view message);

// Logs "ipc.internal_error" {error} and gives the COMMON_INTERNAL error's JSON.
[[nodiscard]] std::string internal_error_json(std::string_view command, std::string_view error);

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The first key of Args's shape that is missing or does not read; nothing when every field on
// its own is fine (the record reader's message then names the problem).
template <class Args>
std::optional<std::pair<std::string, std::string>> failing_field(const json::Value& object) {
  std::optional<std::pair<std::string, std::string>> failure;
  const auto shape = json_shape(std::type_identity<Args>{});
  const auto check = [&](const auto& field) {
    if (failure) return;
    using Member = typename std::remove_cvref_t<decltype(field)>::Member;
    using Reader = std::remove_cvref_t<decltype(field.reader)>;
    const std::string key(field.key);
    const auto it = object.find(key);
    if (it == object.end()) {
      if (!IsOptional<Member>::value && !field.flags.has(json::kDefault)) {
        failure.emplace(key, "missing field `" + key + "`");
      }
      return;
    }
    if constexpr (std::is_same_v<Reader, json::NoReader>) {
      if (it->is_null() && (IsOptional<Member>::value || field.flags.has(json::kDefaultIfNull))) return;
      std::expected<Member, json::ReadError> member = json::read_value<Member>(*it);
      if (!member) failure.emplace(key, member.error().message);
    }
  };
  std::apply([&](const auto&... field) { (check(field), ...); }, shape.fields);
  return failure;
}

template <class Result>
std::string result_json(const Result& result) {
  if constexpr (std::is_same_v<Result, json::Value> || std::is_same_v<Result, json::OrderedValue>) {
    return json::to_text(result);
  } else {
    return json::to_text(json::write(result));
  }
}

std::string command_error_json(const platform::CommandError& error);

}  // namespace detail

// Args decoded from the call, or the rejection's JSON text.
template <class Args>
[[nodiscard]] std::expected<Args, std::string> decode_args(const qv::shell::CommandCall& call) {
  std::expected<json::Value, json::ReadError> parsed = json::read_text<json::Value>(call.args_json());
  if (!parsed) return std::unexpected(invalid_args_json(call.name(), "args", parsed.error().message));
  if (!parsed->is_object()) {
    return std::unexpected(invalid_args_json(call.name(), "args", "invalid type: expected an object"));
  }
  std::expected<Args, json::ReadError> args = json::read_value<Args>(*parsed);
  if (args) return std::move(*args);
  if (auto field = detail::failing_field<Args>(*parsed)) {
    return std::unexpected(invalid_args_json(call.name(), field->first, field->second));
  }
  return std::unexpected(invalid_args_json(call.name(), "args", args.error().message));
}

// Answers `call` with a command's outcome. An error other than a CommandError (the rules
// editor's) is written by its own `error_json`, found by argument-dependent lookup.
template <class Result, class Error>
void answer(qv::shell::CommandCall& call, const std::expected<Result, Error>& outcome) {
  if (outcome) {
    call.resolve(detail::result_json(*outcome));
  } else if constexpr (std::is_same_v<Error, platform::CommandError>) {
    call.reject(detail::command_error_json(outcome.error()));
  } else {
    call.reject(json::to_text(error_json(outcome.error())));
  }
}

// A synchronous command without arguments: `fn()` answers expected<Result, CommandError>.
template <class Fn>
[[nodiscard]] CommandTable::SyncHandler sync_command(Fn fn) {
  return [fn = std::move(fn)](qv::shell::CommandCall& call) {
    try {
      answer(call, fn());
    } catch (const std::exception& error) {
      call.reject(internal_error_json(call.name(), error.what()));
    }
  };
}

// A synchronous command with arguments: `fn(const Args&)`.
template <class Args, class Fn>
[[nodiscard]] CommandTable::SyncHandler sync_command_with(Fn fn) {
  return [fn = std::move(fn)](qv::shell::CommandCall& call) {
    std::expected<Args, std::string> args = decode_args<Args>(call);
    if (!args) {
      call.reject(std::move(args.error()));
      return;
    }
    try {
      answer(call, fn(*args));
    } catch (const std::exception& error) {
      call.reject(internal_error_json(call.name(), error.what()));
    }
  };
}

namespace detail {

template <class Fn>
boost::asio::awaitable<void> run_async(Fn fn, qv::shell::CommandCall call) {
  std::string failure;
  try {
    auto outcome = co_await fn();
    answer(call, outcome);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  call.reject(internal_error_json(call.name(), failure));
}

template <class Args, class Fn>
boost::asio::awaitable<void> run_async_with(Fn fn, qv::shell::CommandCall call) {
  std::expected<Args, std::string> args = decode_args<Args>(call);
  if (!args) {
    call.reject(std::move(args.error()));
    co_return;
  }
  std::string failure;
  try {
    Args decoded = std::move(*args);
    auto outcome = co_await fn(std::move(decoded));
    answer(call, outcome);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  call.reject(internal_error_json(call.name(), failure));
}

}  // namespace detail

// An asynchronous command without arguments: `fn()` answers an awaitable of the outcome.
template <class Fn>
[[nodiscard]] CommandTable::AsyncHandler async_command(Fn fn) {
  return [fn = std::move(fn)](qv::shell::CommandCall call) { return detail::run_async(fn, std::move(call)); };
}

// An asynchronous command with arguments: `fn(Args)`.
template <class Args, class Fn>
[[nodiscard]] CommandTable::AsyncHandler async_command_with(Fn fn) {
  return [fn = std::move(fn)](qv::shell::CommandCall call) {
    return detail::run_async_with<Args>(fn, std::move(call));
  };
}

}  // namespace qv::app::shell
