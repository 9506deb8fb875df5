// live_profiles/commands/file_commands.cpp - the export and import flows.
#include "live_profiles/commands/file_commands.hpp"

#include <algorithm>
#include <utility>

#include "live_profiles/services/errors.hpp"
#include "qv/log/log.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::live_profiles {
namespace {

using platform::CommandError;

// Moves a profile between the profiles service and a file. Export goes load, path, seal, write;
// import goes path, read, open, filter games, save. Both suspend at the dialog, the service calls
// and the file job, while their locals stay alive in the coroutine frame. Each step returns early
// on failure, so a later step can rely on the results before it.
constexpr log::Target kLog{"live_profiles"};

// The reason fills the second slot of the field error: path_error("write") reports field "path"
// with reason "write".
CommandError path_error(const std::string& reason) {
  return CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                   {platform::FieldError{"path", reason, ""}});
}

}  // namespace

CommandResult<json::OrderedValue> live_profiles_export(ExportArgs args, LiveProfilesState& lp) {
  // Loading comes before the dialog because the suggested file name is built from the loaded name,
  // and a failed load then ends the command without asking for a path.
  auto loaded = co_await lp.profiles->load(args.profileId);
  if (!loaded) co_return std::unexpected(std::move(loaded.error()));
  std::filesystem::path path;
  if (args.path) {
    path = *args.path;
  } else {
    std::optional<std::filesystem::path> chosen =
        co_await lp.files.pick(ProfileFileDialog::Save, default_export_name(loaded->summary.name));
    if (!chosen) co_return json::OrderedValue(nullptr);
    path = std::move(*chosen);
  }
  // The version is reset on a copy, not on the loaded detail.
  json::Value document = loaded->profile;
  document["profile_version"] = 0;
  auto sealed = seal_profile(document, *lp.files.key);
  if (!sealed) {
    kLog.error("live_profiles.export_seal_failed", {{"error", sealed.error()}});
    co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  }
  // A named job: GCC 12 destroys a capturing lambda made inside the co_await expression twice.
  std::expected<void, std::string> written;
  auto write = [&written, &path, &bytes = *sealed] { written = write_profile_file(path, bytes); };
  // The job writes into this frame through references, so it must be awaited before `written` is
  // read or the frame ends.
  co_await lp.files.blocking->run_blocking(write);
  if (!written) {
    kLog.warn("live_profiles.export_failed", {{"error", written.error()}});
    co_return std::unexpected(path_error("write"));
  }
  co_return json::OrderedValue(text::to_utf8_lossy(path.string()));
}

CommandResult<json::OrderedValue> live_profiles_import(ImportArgs args, LiveProfilesState& lp) {
  std::filesystem::path path;
  if (args.path) {
    path = *args.path;
  } else {
    std::optional<std::filesystem::path> chosen = co_await lp.files.pick(ProfileFileDialog::Open, "");
    if (!chosen) co_return json::OrderedValue(nullptr);
    path = std::move(*chosen);
  }
  // Filled on the pool by assignment: handing the expected back through run_blocking's result
  // trips GCC 12's -Wfree-nonheap-object.
  std::expected<std::vector<std::uint8_t>, FileReason> bytes = std::unexpected(FileReason{"read"});
  // `bytes` starts as the "read" error and changes only if the job assigns it.
  co_await lp.files.blocking->run_blocking([&bytes, &path] { bytes = read_profile_file(path); });
  if (!bytes) co_return std::unexpected(path_error(bytes.error().reason));
  auto opened = open_profile(*bytes, *lp.files.key);
  if (!opened) co_return std::unexpected(path_error(opened.error().reason));
  json::Value document = std::move(*opened);

  auto listed = co_await lp.profiles->list();
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  std::vector<std::string> taken;
  for (const ProfileSummary& summary : *listed) taken.insert(taken.end(), summary.games.begin(), summary.games.end());
  json::Value free_games = json::Value::array();
  // A missing or non-array "games" leaves the new list empty.
  if (const auto games = document.find("games"); games != document.end() && games->is_array()) {
    for (const json::Value& game : *games) {
      // The type test must come first, as the entry is then read as a string. With "b" taken,
      // ["a", "b", 7] becomes ["a"].
      if (game.is_string() && std::find(taken.begin(), taken.end(), game.get<std::string>()) == taken.end()) {
        free_games.push_back(game);
      }
    }
  }
  document["games"] = std::move(free_games);
  document["profile_id"] = "";
  document["profile_version"] = 0;
  auto saved = co_await lp.profiles->save(std::move(document), std::nullopt);
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  co_return detail_json(*saved);
}

}  // namespace qv::app::live_profiles
