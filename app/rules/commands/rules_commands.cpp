// rules/commands/rules_commands.cpp - the commands over the editor service.
#include "rules/commands/rules_commands.hpp"

#include <utility>

namespace qv::app::rules {

// Passes each decoded UI command to one editor operation and returns its outcome unchanged, be it
// a view or an error. The arguments are taken by value so that they live in the coroutine across
// the wait and can be moved on, while the editor is only referred to and must outlive the command.
boost::asio::awaitable<EditorResult> rules_editor_open(GameIdArgs args, EditorService& editor) {
  auto outcome = co_await editor.open(std::move(args.gameId));
  co_return outcome;
}

boost::asio::awaitable<EditorResult> rules_gifts(EditorService& editor) {
  auto outcome = co_await editor.gifts();
  co_return outcome;
}

// The sequence number is handed on as it came; nothing here orders or drops calls.
boost::asio::awaitable<EditorResult> rules_validate(ValidateArgs args, EditorService& editor) {
  auto outcome = co_await editor.validate(std::move(args.gameId), std::move(args.rules), args.seq);
  co_return outcome;
}

boost::asio::awaitable<EditorResult> rules_preview(PreviewArgs args, EditorService& editor) {
  auto outcome = co_await editor.preview(std::move(args.gameId), std::move(args.rules), args.seq, std::move(args.event));
  co_return outcome;
}

// The expected version is not compared here but left to the editor, which takes it before the
// rules.
boost::asio::awaitable<EditorResult> rules_save(SaveArgs args, EditorService& editor) {
  auto outcome = co_await editor.save(std::move(args.gameId), args.expectedConfigVersion, std::move(args.rules));
  co_return outcome;
}

boost::asio::awaitable<EditorResult> rules_reset(ResetArgs args, EditorService& editor) {
  auto outcome = co_await editor.reset(std::move(args.gameId), args.expectedConfigVersion);
  co_return outcome;
}

boost::asio::awaitable<EditorResult> rules_test_event(TestEventArgs args, EditorService& editor) {
  auto outcome = co_await editor.test_event(std::move(args.gameId), std::move(args.event));
  co_return outcome;
}

std::expected<json::Value, platform::CommandError> rules_set_unsaved(const SetUnsavedArgs& args,
                                                                     std::atomic<bool>& unsaved) {
  // An atomic store, so another thread can read the flag without a lock.
  unsaved.store(args.unsaved);
  return json::Value();
}

}  // namespace qv::app::rules
