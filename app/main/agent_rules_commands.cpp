// main/agent_rules_commands.cpp - the rules editor's commands and the unsaved-changes flag.
//
// The editor service is registered by the "controls" step; an editor command that runs before it
// rejects with the editor error "COMMON_INTERNAL". `rules_set_unsaved` writes the application
// state's flag, which the quit guard reads.
#include "main/agent.hpp"
#include "rules/commands/rules_commands.hpp"
#include "shell/command_handlers.hpp"

namespace qv::app::main {
namespace {

using rules::EditorResult;
using rules::EditorService;

template <class Call>
boost::asio::awaitable<EditorResult> with_editor(std::shared_ptr<EditorService> editor, Call call) {
  if (!editor) co_return std::unexpected(rules::EditorError::from_code("COMMON_INTERNAL"));
  // The call's awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = call(*editor);
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

// An editor command taking `Args`: `command(Args, EditorService&)`.
template <class Args, class Command, class Find>
shell::CommandTable::AsyncHandler editor_command(Find find, Command command) {
  return shell::async_command_with<Args>([find, command](Args args) {
    return with_editor(find(), [command, a = std::move(args)](EditorService& editor) mutable {
      return command(std::move(a), editor);
    });
  });
}

}  // namespace

void Agent::register_rules_commands() {
  using namespace rules;
  const auto editor = [this] { return managed_.get<EditorService>(); };

  table_.add_async("rules_editor_open", editor_command<GameIdArgs>(editor, &rules_editor_open));
  table_.add_async("rules_gifts", shell::async_command([editor] {
                     return with_editor(editor(), [](EditorService& e) { return rules_gifts(e); });
                   }));
  table_.add_async("rules_validate", editor_command<ValidateArgs>(editor, &rules_validate));
  table_.add_async("rules_preview", editor_command<PreviewArgs>(editor, &rules_preview));
  table_.add_async("rules_save", editor_command<SaveArgs>(editor, &rules_save));
  table_.add_async("rules_reset", editor_command<ResetArgs>(editor, &rules_reset));
  table_.add_async("rules_test_event", editor_command<TestEventArgs>(editor, &rules_test_event));
  table_.add_sync("rules_set_unsaved",
                  shell::sync_command_with<SetUnsavedArgs>(
                      [this](const SetUnsavedArgs& args) -> std::expected<json::Value, platform::CommandError> {
                        const auto state = this->state();
                        if (!state) return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
                        return rules_set_unsaved(args, *state->rules_unsaved);
                      }));
}

}  // namespace qv::app::main
