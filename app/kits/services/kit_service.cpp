// kits/services/kit_service.cpp - busy marks, error conversion, listing, detection, the index load.
#include "kits/services/kit_service.hpp"

#include <exception>

#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::kits {
namespace {

using platform::CommandError;
using kits_core::Code;
using kits_core::KitError;

// Holds the state that the kit commands share and turns failures from the layers below into
// command errors. `begin_kit_operation` puts a game id into a set owned jointly by the service and
// its guards, and the guard's destructor takes it out again. Listing and detection await the store
// or the blocking pool and convert what comes back; `load_index` fills the web index from the
// stored records.
constexpr log::Target kLog{"kits"};

}  // namespace

KitBusyGuard::~KitBusyGuard() {
  // A moved-from guard has a null `marks_` and must do nothing. `begin_kit_operation` moves a
  // temporary guard into its result and destroys it while still holding the mutex, so locking here
  // would deadlock, and erasing would free a game still in use.
  if (!marks_) return;
  const std::lock_guard lock(marks_->mutex);
  marks_->games.erase(game_id_);
}

CommandError kit_error_to_command_error(const KitError& error) {
  const std::string code(kits_core::command_code(error.code));
  kLog.warn("kits.failed", {{"code", code}, {"error", error.message()}});
  return CommandError::with_key(code, "games:kit.errors." + code);
}

CommandError kit_task_failed(std::string_view error) {
  kLog.error("kits.task_failed", {{"error", error}});
  return CommandError::from_code("COMMON_INTERNAL");
}

std::vector<kits_core::GtaInstall> detect_gta_installs(kits_core::FileSystem& fs,
                                                       const std::vector<GtaCandidate>& candidates) {
  std::vector<kits_core::GtaInstall> found;
  for (const GtaCandidate& candidate : candidates) {
    // An unrecognised candidate is left out without an error, so the result may be empty.
    if (auto install = kits_core::inspect_gta_folder(fs, candidate.folder, candidate.store)) {
      found.push_back(std::move(*install));
    }
  }
  return found;
}

KitService::KitService(KitServiceParts parts)
    : parts_(std::move(parts)), store_(parts_.database), busy_(std::make_shared<KitBusyGuard::Marks>()) {
  // Done once here, so the operations can dereference `parts_.fs` without a test.
  if (!parts_.fs) parts_.fs = std::make_shared<kits_core::LocalFileSystem>();
}

std::expected<KitBusyGuard, CommandError> KitService::begin_kit_operation(const std::string& game_id) {
  {
    const std::lock_guard lock(busy_->mutex);
    // `second` is true only for a new id, so the test and the mark are one step under the lock.
    // The block ends the lock before the refusal is logged.
    if (busy_->games.insert(game_id).second) return KitBusyGuard(busy_, game_id);
  }
  return std::unexpected(kit_error_to_command_error(KitError::of(Code::Busy)));
}

KitService::Result<std::vector<kits_core::InstalledKit>> KitService::list() {
  auto read = store_.list();
  auto kits = co_await std::move(read);
  if (!kits) co_return std::unexpected(platform::command_error_from_platform(std::move(kits.error())));
  co_return std::move(*kits);
}

KitService::Result<kits_core::InstalledKit> KitService::installed(std::string game_id) {
  auto read = store_.get(std::move(game_id));
  auto kit = co_await std::move(read);
  if (!kit) co_return std::unexpected(platform::command_error_from_platform(std::move(kit.error())));
  // The read succeeded but found no row; here that is an error, unlike in the store.
  if (!*kit) co_return std::unexpected(kit_error_to_command_error(KitError::of(Code::NotInstalled)));
  co_return std::move(**kit);
}

KitService::Result<std::vector<kits_core::GtaInstall>> KitService::gta_detect() {
  try {
    // The closure owns copies of the pointer and the candidates, so the task does not reach back
    // into the service.
    auto detect = [fs = parts_.fs, candidates = parts_.gta_candidates] { return detect_gta_installs(*fs, candidates); };
    auto pending = parts_.runtime.run_blocking(std::move(detect));
    auto found = co_await std::move(pending);
    co_return found;
  } catch (const std::exception& error) {
    co_return std::unexpected(kit_task_failed(error.what()));
  }
}

boost::asio::awaitable<void> KitService::load_index() {
  auto read = store_.list();
  auto kits = co_await std::move(read);
  // A failed load is only logged, and the index keeps what it already holds.
  if (!kits) {
    kLog.error("kits.index_load_failed", {{"error", kits.error().display()}});
    co_return;
  }
  for (const kits_core::InstalledKit& kit : *kits) parts_.index->register_kit(kit);
}

void KitService::emit_progress(const std::string& game_id, kits_core::KitPhase phase, std::uint64_t received,
                               std::uint64_t total) const {
  // Without an event sink progress is dropped and the operation goes on.
  if (!parts_.events) return;
  platform::emit_event(*parts_.events, kProgressEvent,
                       KitProgress{game_id, std::string(phase_text(phase)), received, total});
}

}  // namespace qv::app::kits
