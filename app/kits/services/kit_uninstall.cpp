// kits/services/kit_uninstall.cpp - KitService::uninstall: the ledger's unchanged files go, then
// the record and the index entry.
#include <exception>

#include "kits/services/kit_service.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::kits {
namespace {

constexpr log::Target kLog{"kits"};

}  // namespace

KitService::Result<kits_core::UninstallOutcome> KitService::uninstall(std::string game_id) {
  auto guard = begin_kit_operation(game_id);
  if (!guard) co_return std::unexpected(std::move(guard.error()));
  auto kit = co_await installed(game_id);
  if (!kit) co_return std::unexpected(std::move(kit.error()));

  std::expected<kits_core::UninstallOutcome, kits_core::KitError> outcome;
  try {
    outcome = co_await parts_.runtime.run_blocking([fs = parts_.fs, copy = *kit] {
      return kits_core::uninstall_ledger(copy, copy.target != kits_core::KitTarget::Gtav, *fs);
    });
  } catch (const std::exception& error) {
    co_return std::unexpected(kit_task_failed(error.what()));
  }
  if (!outcome) co_return std::unexpected(kit_error_to_command_error(outcome.error()));

  auto removed = co_await store_.remove(game_id);
  if (!removed) co_return std::unexpected(platform::command_error_from_platform(std::move(removed.error())));
  parts_.index->remove(kit->slug);
  kLog.info("kits.uninstalled",
            {{"game_id", game_id}, {"removed", outcome->removed.size()}, {"kept", outcome->kept.size()}});
  co_return std::move(*outcome);
}

}  // namespace qv::app::kits
