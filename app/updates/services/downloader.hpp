// updates/services/downloader.hpp - bringing a release's package into the updates folder.
//
// One download at a time (the download lock is held for a whole `download`, retry pauses
// included). An installer already downloaded and verified is `Ready` at once. Otherwise up to five
// attempts, each under a 900 s deadline, continue the partial file when an entity tag for it is
// stored, with pauses of 30, 60, 120 and 240 s on the service's clock after transient failures
// (request failures, 408, 429, 5xx, broken or short bodies, the deadline), logged
// "update.download_retry" {version, received, reason}; after the fifth the download is `Paused`
// ("update.download_paused"). 416 or a 206 that does not continue at the offset to the end of the
// file is invalid ("update.download_invalid"): both files go and the stored tag is cleared. Any
// other status is refused ("update.download_refused"). The complete file is verified before it
// takes the installer's name; a failed check deletes the files and rejects the version
// ("update.verify_failed"). A release whose version is not a strict triple, or whose address is
// not https (http only to a loopback stand-in), is refused before any file is touched
// ("update.release_invalid").
//
// Lives on: any thread; attempts run on the runtime's blocking pool, settings changes on the cell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/clock.hpp"
#include "qv/async/mutex.hpp"
#include "qv/async/runtime.hpp"
#include "qv/updates_core/release.hpp"
#include "qv/updates_core/update_state.hpp"
#include "updates/services/settings_cell.hpp"
#include "updates/services/transport.hpp"

namespace qv::app::updates {

class UpdateService;

struct DownloaderConfig {
  std::filesystem::path folder;
  std::string public_key;  // Base64 of the minisign public-key file
  std::vector<std::int64_t> retry_delays_ms{30'000, 60'000, 120'000, 240'000};
  std::int64_t attempt_timeout_ms = 900'000;
  bool loopback_http_allowed = false;  // the cloud is a loopback stand-in
};

struct DownloadReady {
  std::filesystem::path installer;
};
struct DownloadPaused {
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
};
struct DownloadFailed {
  updates_core::UpdateFailure reason = updates_core::UpdateFailure::Server;
};
using DownloadOutcome = std::variant<DownloadReady, DownloadPaused, DownloadFailed>;

// Called with the bytes of the current attempt's file and the known total.
using ProgressReporter = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

class Downloader {
 public:
  Downloader(DownloaderConfig config, std::shared_ptr<DownloadTransport> transport, std::shared_ptr<SettingsCell> cell,
             async::Runtime& runtime, async::Clock& clock);

  [[nodiscard]] boost::asio::awaitable<DownloadOutcome> download(updates_core::ReleaseInfo release,
                                                                 ProgressReporter report);
  // Logs ERROR "update.verify_failed" {version, reason}, deletes the version's files and records
  // the rejection (clearing `downloaded_version` when it named the version, and the entity tag).
  [[nodiscard]] boost::asio::awaitable<void> on_verify_failed(std::string version, std::string reason);

  [[nodiscard]] const DownloaderConfig& config() const { return config_; }

  // What one `download` learned across its attempts.
  struct ProgressState {
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;  // bytes written by this call
    bool resumed = false;        // an attempt continued a partial file
  };

 private:
  [[nodiscard]] boost::asio::awaitable<DownloadOutcome> complete(const updates_core::ReleaseInfo& release,
                                                                 const ProgressState& progress);

  const DownloaderConfig config_;
  std::shared_ptr<DownloadTransport> transport_;
  std::shared_ptr<SettingsCell> cell_;
  async::Runtime& runtime_;
  async::Clock& clock_;
  async::Mutex lock_;
};

// Downloads with the phase following the progress: downloading at once and with each report,
// download_paused or error at the end. True when the installer is ready.
[[nodiscard]] boost::asio::awaitable<bool> download_release(UpdateService& service, updates_core::ReleaseInfo release);

}  // namespace qv::app::updates
