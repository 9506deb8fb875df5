// kits/services/kit_uninstall.cpp - KitService::uninstall: the ledger's unchanged files go, then
// the record and the index entry.
#include <exception>

#include "kits/services/kit_service.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::kits {
namespace {

// Takes the game's busy mark, reads its record, deletes files on a blocking task, and only then
// drops the row and the index entry. Each failure returns at once, so a failed removal leaves the
// record in place.
constexpr log::Target kLog{"kits"};

}  // namespace

KitService::Result<kits_core::UninstallOutcome> KitService::uninstall(std::string game_id) {
  // The guard lives in the coroutine frame, so the game stays marked busy across the co_awaits
  // below until this returns.
  auto guard = begin_kit_operation(game_id);
  if (!guard) co_return std::unexpected(std::move(guard.error()));
  auto read = installed(game_id);
  auto kit = co_await std::move(read);
  if (!kit) co_return std::unexpected(std::move(kit.error()));

  std::expected<kits_core::UninstallOutcome, kits_core::KitError> outcome;
  try {
    // The task gets its own copy of the record and of the file-system pointer, so it does not lean
    // on this frame's locals.
    auto remove_files = [fs = parts_.fs, copy = *kit] {
      return kits_core::uninstall_ledger(copy, copy.target != kits_core::KitTarget::Gtav, *fs);
    };
    auto pending = parts_.runtime.run_blocking(std::move(remove_files));
    outcome = co_await std::move(pending);
  } catch (const std::exception& error) {
    co_return std::unexpected(kit_task_failed(error.what()));
  }
  if (!outcome) co_return std::unexpected(kit_error_to_command_error(outcome.error()));

  auto remove_row = store_.remove(game_id);
  auto removed = co_await std::move(remove_row);
  if (!removed) co_return std::unexpected(platform::command_error_from_platform(std::move(removed.error())));
  parts_.index->remove(kit->slug);
  kLog.info("kits.uninstalled",
            {{"game_id", game_id}, {"removed", outcome->removed.size()}, {"kept", outcome->kept.size()}});
  co_return std::move(*outcome);
}

}  // namespace qv::app::kits
