// shell/command_table.cpp - grouped lookup and the sync/async split.
#include "shell/command_table.hpp"

#include "qv/async/runtime.hpp"

namespace qv::app::shell {
namespace {

constexpr std::string_view kLiveProfilesPrefix = "live_profiles_";
constexpr std::string_view kVoicePrefix = "voice_";

}  // namespace

CommandGroup command_group(std::string_view name) noexcept {
  if (name.starts_with(kLiveProfilesPrefix)) return CommandGroup::LiveProfiles;
  if (name.starts_with(kVoicePrefix)) return CommandGroup::Voice;
  return CommandGroup::Other;
}

bool CommandTable::add_sync(std::string name, SyncHandler handler) {
  return add(std::move(name), Entry{std::move(handler), {}});
}

bool CommandTable::add_async(std::string name, AsyncHandler handler) {
  return add(std::move(name), Entry{{}, std::move(handler)});
}

bool CommandTable::add(std::string name, Entry entry) {
  Group* target = &other_;
  switch (command_group(name)) {
    case CommandGroup::LiveProfiles:
      target = &live_profiles_;
      break;
    case CommandGroup::Voice:
      target = &voice_;
      break;
    case CommandGroup::Other:
      break;
  }
  return target->try_emplace(std::move(name), std::move(entry)).second;
}

const CommandTable::Group& CommandTable::group(CommandGroup which) const {
  switch (which) {
    case CommandGroup::LiveProfiles:
      return live_profiles_;
    case CommandGroup::Voice:
      return voice_;
    case CommandGroup::Other:
      break;
  }
  return other_;
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  const Group& names = group(command_group(name));
  const auto it = names.find(std::string(name));
  return it == names.end() ? nullptr : &it->second;
}

bool CommandTable::dispatch(qv::shell::CommandCall& call) const {
  const Entry* entry = find(call.name());
  if (entry == nullptr) return false;
  if (entry->sync) {
    entry->sync(call);
    return true;
  }
  std::string task_name = "command " + call.name();
  runtime_.spawn(entry->async(std::move(call)), task_name);
  return true;
}

bool CommandTable::contains(std::string_view name) const { return find(name) != nullptr; }

bool CommandTable::is_sync(std::string_view name) const {
  const Entry* entry = find(name);
  return entry != nullptr && static_cast<bool>(entry->sync);
}

std::size_t CommandTable::size() const { return live_profiles_.size() + voice_.size() + other_.size(); }

}  // namespace qv::app::shell
