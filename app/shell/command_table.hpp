// shell/command_table.hpp - the one place where a command name is bound to its handler.
//
// Names fall into three groups: those beginning with "live_profiles_", those beginning with
// "voice_", and the rest; a call is looked up only in the group its name selects, by the whole
// name, byte for byte. A synchronous handler runs inside `dispatch` on the shell's main thread and
// answers before it returns; an asynchronous one becomes a task on the runtime and answers when
// it ends (a task that never runs drops the call, which the shell answers as dropped). A name
// nobody registered leaves the call alone, and the shell rejects it as an unknown command.
// command_handlers.hpp turns typed command functions into handlers.
//
// Lives on: filled once at start-up, before the shell runs; afterwards read-only, and `dispatch`
// runs on the shell's main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "qv/shell/command_call.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::app::shell {

enum class CommandGroup : std::uint8_t { LiveProfiles, Voice, Other };

// The group a name is looked up in.
[[nodiscard]] CommandGroup command_group(std::string_view name) noexcept;

class CommandTable {
 public:
  // Answers `call` before returning.
  using SyncHandler = std::function<void(qv::shell::CommandCall& call)>;
  // Owns `call` and answers it when the task ends.
  using AsyncHandler = std::function<boost::asio::awaitable<void>(qv::shell::CommandCall call)>;

  explicit CommandTable(async::Runtime& runtime) : runtime_(runtime) {}

  // False when the name is already bound (the first binding stays).
  bool add_sync(std::string name, SyncHandler handler);
  bool add_async(std::string name, AsyncHandler handler);

  // The invoke handler: false, leaving `call` untouched, when the name is not found.
  bool dispatch(qv::shell::CommandCall& call) const;

  [[nodiscard]] bool contains(std::string_view name) const;
  [[nodiscard]] bool is_sync(std::string_view name) const;
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    SyncHandler sync;
    AsyncHandler async;
  };
  using Group = std::unordered_map<std::string, Entry>;

  bool add(std::string name, Entry entry);
  [[nodiscard]] const Entry* find(std::string_view name) const;
  [[nodiscard]] const Group& group(CommandGroup which) const;

  async::Runtime& runtime_;
  Group live_profiles_;
  Group voice_;
  Group other_;
};

}  // namespace qv::app::shell
