// rules/commands/rules_commands.hpp - the rules editor's UI commands and their arguments.
//
// Arguments arrive decoded by their camelCase keys (the shell refuses a missing or ill-typed one
// with its own text); each command hands them to one `EditorService` operation and answers its
// view, or rejects with an `EditorError`. `rules_set_unsaved` only stores the flag.
//
// Lives on: any thread.
// Errors: EditorError (the editor commands), none (`rules_set_unsaved`).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "rules/services/editor_service.hpp"

namespace qv::app::rules {

struct GameIdArgs {
  std::string gameId;  // named as the UI sends it
};
constexpr auto json_shape(std::type_identity<GameIdArgs>) {
  return json::record<GameIdArgs>("GameIdArgs", json::field("gameId", &GameIdArgs::gameId));
}

struct ValidateArgs {
  std::string gameId;
  json::Value rules;
  std::uint64_t seq = 0;
};
constexpr auto json_shape(std::type_identity<ValidateArgs>) {
  return json::record<ValidateArgs>("ValidateArgs", json::field("gameId", &ValidateArgs::gameId),
                                    json::field("rules", &ValidateArgs::rules), json::field("seq", &ValidateArgs::seq));
}

struct PreviewArgs {
  std::string gameId;
  json::Value rules;
  std::uint64_t seq = 0;
  json::Value event;
};
constexpr auto json_shape(std::type_identity<PreviewArgs>) {
  return json::record<PreviewArgs>("PreviewArgs", json::field("gameId", &PreviewArgs::gameId),
                                   json::field("rules", &PreviewArgs::rules), json::field("seq", &PreviewArgs::seq),
                                   json::field("event", &PreviewArgs::event));
}

struct SaveArgs {
  std::string gameId;
  std::uint64_t expectedConfigVersion = 0;
  json::Value rules;
};
constexpr auto json_shape(std::type_identity<SaveArgs>) {
  return json::record<SaveArgs>("SaveArgs", json::field("gameId", &SaveArgs::gameId),
                                json::field("expectedConfigVersion", &SaveArgs::expectedConfigVersion),
                                json::field("rules", &SaveArgs::rules));
}

struct ResetArgs {
  std::string gameId;
  std::uint64_t expectedConfigVersion = 0;
};
constexpr auto json_shape(std::type_identity<ResetArgs>) {
  return json::record<ResetArgs>("ResetArgs", json::field("gameId", &ResetArgs::gameId),
                                 json::field("expectedConfigVersion", &ResetArgs::expectedConfigVersion));
}

struct TestEventArgs {
  std::string gameId;
  json::Value event;
};
constexpr auto json_shape(std::type_identity<TestEventArgs>) {
  return json::record<TestEventArgs>("TestEventArgs", json::field("gameId", &TestEventArgs::gameId),
                                     json::field("event", &TestEventArgs::event));
}

struct SetUnsavedArgs {
  bool unsaved = false;
};
constexpr auto json_shape(std::type_identity<SetUnsavedArgs>) {
  return json::record<SetUnsavedArgs>("SetUnsavedArgs", json::field("unsaved", &SetUnsavedArgs::unsaved));
}

[[nodiscard]] boost::asio::awaitable<EditorResult> rules_editor_open(GameIdArgs args, EditorService& editor);
[[nodiscard]] boost::asio::awaitable<EditorResult> rules_gifts(EditorService& editor);
[[nodiscard]] boost::asio::awaitable<EditorResult> rules_validate(ValidateArgs args, EditorService& editor);
[[nodiscard]] boost::asio::awaitable<EditorResult> rules_preview(PreviewArgs args, EditorService& editor);
[[nodiscard]] boost::asio::awaitable<EditorResult> rules_save(SaveArgs args, EditorService& editor);
[[nodiscard]] boost::asio::awaitable<EditorResult> rules_reset(ResetArgs args, EditorService& editor);
[[nodiscard]] boost::asio::awaitable<EditorResult> rules_test_event(TestEventArgs args, EditorService& editor);
// Stores the flag and answers null.
[[nodiscard]] std::expected<json::Value, platform::CommandError> rules_set_unsaved(const SetUnsavedArgs& args,
                                                                                  std::atomic<bool>& unsaved);

}  // namespace qv::app::rules
