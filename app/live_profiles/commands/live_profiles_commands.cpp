// live_profiles/commands/live_profiles_commands.cpp - the live-profile commands over the services.
#include "live_profiles/commands/live_profiles_commands.hpp"

#include <utility>

namespace qv::app::live_profiles {
namespace {

// Passes each UI command to one operation of the profile, sync or active service and hands the
// outcome back. Arguments come by value, so the coroutine frame owns them across suspension before
// they are moved on; services come by reference and must outlive the awaited command. Operations
// that yield a profile detail share one helper, which forwards an error unchanged or turns the
// detail into JSON.
CommandResult<json::OrderedValue> detail_answer(std::expected<ProfileDetail, platform::CommandError> detail) {
  if (!detail) co_return std::unexpected(std::move(detail.error()));
  co_return detail_json(*detail);
}

}  // namespace

CommandResult<std::vector<ProfileSummary>> live_profiles_list(const ProfilesService& service) {
  auto listed = co_await service.list();
  co_return listed;
}

CommandResult<json::OrderedValue> live_profiles_get(ProfileIdArgs args, const ProfilesService& service) {
  auto loaded = co_await service.load(std::move(args.profileId));
  auto answer = co_await detail_answer(std::move(loaded));
  co_return answer;
}

CommandResult<json::OrderedValue> live_profiles_save(SaveArgs args, ProfilesService& service) {
  // An absent id is passed on as it is; the service decides what that means for the save.
  auto saved = co_await service.save(std::move(args.profile), std::move(args.profileId));
  auto answer = co_await detail_answer(std::move(saved));
  co_return answer;
}

CommandResult<json::Value> live_profiles_delete(ProfileIdArgs args, ProfilesService& service) {
  auto removed = co_await service.remove(std::move(args.profileId));
  if (!removed) co_return std::unexpected(std::move(removed.error()));
  // A removal has no data to report, so success is a JSON null.
  co_return json::Value(nullptr);
}

CommandResult<json::OrderedValue> live_profiles_duplicate(ProfileIdArgs args, ProfilesService& service) {
  auto copied = co_await service.duplicate(std::move(args.profileId));
  auto answer = co_await detail_answer(std::move(copied));
  co_return answer;
}

CommandResult<ProfileSyncStatus> live_profiles_sync_now(ProfileSync& sync) {
  // The sync yields a plain status, not an expected, so this command has no error branch: whatever
  // went wrong can only show inside the status.
  ProfileSyncStatus status = co_await sync.sync();
  co_return status;
}

CommandResult<LpSettings> live_profiles_settings_get(ActiveService& active) {
  auto settings = co_await active.load_settings();
  co_return settings;
}

CommandResult<LpSettings> live_profiles_settings_set(SettingsSetArgs args, ActiveService& active) {
  // The answer is what the service returns from the save, not an echo of the arguments.
  auto settings = co_await active.save_settings(std::move(args.settings));
  co_return settings;
}

CommandResult<ActiveStatus> live_profiles_active(ActiveService& active) {
  // Asking for the active status runs a reconcile, so it is more than a read of the last known
  // value.
  auto status = co_await active.reconcile();
  co_return status;
}

CommandResult<ActiveStatus> live_profiles_set_live_game(SetLiveGameArgs args, ActiveService& active) {
  auto status = co_await active.set_live_game(std::move(args.gameId));
  co_return status;
}

CommandResult<ActiveStatus> live_profiles_set_active(SetActiveArgs args, ActiveService& active) {
  auto status = co_await active.set_active(std::move(args.profileId));
  co_return status;
}

}  // namespace qv::app::live_profiles
