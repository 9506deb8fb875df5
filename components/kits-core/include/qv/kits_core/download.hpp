// qv/kits_core/download.hpp - downloading a kit package into its cache file, with resume.
//
// The cache file keeps what has arrived, so a broken download continues where it stopped: within
// one download through up to `retry_delays_ms.size()` retries, and in a later download of the same
// release through "range: bytes=<length>-". An attempt:
//   - the cache file's length is what was received (0 when it is missing or unreadable); a file
//     longer than the package is emptied; a complete one sends no request;
//   - GET the URL (no redirect followed, no authorization, no header but the range);
//   - 200 empties the file and takes the whole package; 206 must answer a "content-range" that
//     starts "bytes <received>-" (else the file is emptied and the attempt retried, "content-range");
//     416 empties the file and retries ("416"); 429 and 5xx retry (reason: the status); any other
//     status fails at once (DownloadFailed "http <status>");
//   - a declared length, or the bytes received, past `size_bytes` fail at once with TooLarge, the
//     surplus unwritten and the cache file removed;
//   - no head within `timeout_ms` retries ("timeout"), no body data within `timeout_ms` retries
//     ("idle"), a transport error retries with its text, a body that ends early retries ("short").
// Retries wait `retry_delays_ms` on the injected clock and are logged "kits.download.retry"
// {attempt, reason}; after the last one the download fails with DownloadFailed and the last reason.
// File errors fail at once (io_error: FolderNotWritable or InstallFailed).
//
// Lives on: any thread; `download_kit` blocks until the download ends (run it on the blocking pool).
// Errors: qv::kits_core::KitError (DownloadFailed, TooLarge, FolderNotWritable, InstallFailed).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv/kits_core/error.hpp"
#include "qv/kits_core/file_system.hpp"

namespace qv::async {
class Clock;
}
namespace qv::http {
class HandlePool;
}

namespace qv::kits_core {

struct DownloadPolicy {
  // Entry n is the wait before retry n + 1; its length is the number of retries.
  std::vector<std::int64_t> retry_delays_ms{1'000, 2'000, 4'000, 8'000, 16'000};
  // For the answer's head and, separately, for every wait for more body data (real time).
  std::int64_t timeout_ms = 30'000;
};

struct KitDownload {
  std::string url;
  std::filesystem::path cache_file;
  std::uint64_t size_bytes = 0;  // the package's exact length
};

// Called after every chunk appended to the cache file: bytes received so far, `size_bytes`.
using DownloadProgressFn = std::function<void(std::uint64_t received, std::uint64_t total)>;

// The kit service's download client: the given User-Agent, 30 s to connect, no limit on the whole
// exchange (the download bounds heads and idle bodies itself). Its text when it cannot be made.
[[nodiscard]] std::expected<std::unique_ptr<http::HandlePool>, std::string> make_download_client(
    std::string user_agent);

[[nodiscard]] std::expected<void, KitError> download_kit(http::HandlePool& client, const KitDownload& download,
                                                         const DownloadPolicy& policy,
                                                         const DownloadProgressFn& progress, FileSystem& fs,
                                                         async::Clock& clock);

}  // namespace qv::kits_core
