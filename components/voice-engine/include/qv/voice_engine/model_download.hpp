// qv/voice_engine/model_download.hpp - fetching one catalogue file into the models folder.
//
// `run_download` leaves the entry's file `Ready` (model_files.hpp): data on disk is hashed first
// (an unstamped file is re-stamped or replaced, a partial download resumed with a Range request),
// the rest arrives into "<file>.part" (created 0600 in a 0700 models folder) and is hashed while
// it is written, then the digest is compared with the catalogue, the file moved into place and
// stamped. Failed attempts (no answer within the timeout, no data for the timeout, 429 and 5xx,
// a bad range answer, a cut body, a client error) are retried after each of `retry_delays_ms`;
// other statuses, a body larger than the catalogue size, a wrong digest and file errors end the
// download. Redirects are never followed by the HTTP client: each Location is judged by
// `redirect_policy`. Progress reports come at most every 200 ms, plus a final forced one. One
// entry is never downloaded twice at once.
//
// Lives on: `ModelDownloader` is shared by any threads (its registry is behind a mutex);
// `run_download` blocks its caller's thread (the voice service's "voice-download") until the
// download ends; the progress callback runs on that thread. The cancel flag may be set from any
// thread and takes effect within one chunk, one 1 MiB block or 100 ms.
// Errors: qv::voice_core::VoiceError (InvalidInput, Download, ModelCorrupt, Cancelled, Io).
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::http {
class HandlePool;
}

namespace qv::voice_engine {

// Values are only ever appended.
enum class DownloadPhase : std::uint8_t { Verifying = 0, Downloading = 1, Done = 2 };

struct DownloadProgress {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;  // hashed or received so far, resumed bytes included
  std::uint64_t size = 0;   // the entry's size
  DownloadPhase phase = DownloadPhase::Verifying;
};

using ProgressCallback = std::function<void(const DownloadProgress& progress)>;

// Hosts a redirect may lead to beyond the request's own origin: https subdomains of these.
struct RedirectDomains {
  std::string hub_domain;       // the model hub's main domain
  std::string download_domain;  // the hub's short download domain
};

// The deployment's hub domains (voice_core/deployment.hpp).
[[nodiscard]] RedirectDomains default_redirect_domains();

struct DownloaderOptions {
  std::filesystem::path models_dir;
  std::vector<std::int64_t> retry_delays_ms{1'000, 4'000, 15'000};
  std::optional<std::string> base_url;  // replaces scheme and host of every address; no trailing '/'
  std::int64_t timeout_ms = 30'000;     // for the answer's head and between two chunks of its body
  std::string user_agent;
  RedirectDomains redirect_domains = default_redirect_domains();
  std::function<std::int64_t()> monotonic_ms;  // progress throttling; a steady clock when empty
};

class ModelDownloader {
 public:
  // Io with the HTTP client's text when it cannot be made.
  [[nodiscard]] static std::expected<std::shared_ptr<ModelDownloader>, voice_core::VoiceError> create(
      DownloaderOptions options);
  ~ModelDownloader();
  ModelDownloader(const ModelDownloader&) = delete;
  ModelDownloader& operator=(const ModelDownloader&) = delete;

  [[nodiscard]] const DownloaderOptions& options() const { return options_; }
  [[nodiscard]] http::HandlePool& client() const { return *client_; }

  // Registry of the entries being downloaded: false when `id` is already in it.
  [[nodiscard]] bool try_register(const std::string& id);
  void unregister(const std::string& id);

 private:
  ModelDownloader(DownloaderOptions options, std::unique_ptr<http::HandlePool> client);

  const DownloaderOptions options_;
  std::unique_ptr<http::HandlePool> client_;
  std::mutex registry_mutex_;  // held only to test and insert, or to remove, one id
  std::set<std::string> registry_;
};

// Blocks until the entry is Ready (its path) or the download failed.
[[nodiscard]] std::expected<std::filesystem::path, voice_core::VoiceError> run_download(
    ModelDownloader& downloader, const voice_core::CatalogFile& entry, const ProgressCallback& progress,
    const std::atomic<bool>& cancel);

// Decides one redirect to `target` given the addresses visited so far (the first is where the
// request started). Follows https to the same origin (host and port, default ports filled in) or
// to a subdomain of either hub domain, and http to the same origin when the start was http.
// Errors: "demasiadas redirecciones" past 10 visited addresses, "redirección no permitida a
// <scheme>://<host>" otherwise.
[[nodiscard]] std::expected<void, std::string> redirect_policy(std::string_view target,
                                                               std::span<const std::string> visited,
                                                               const RedirectDomains& domains);

}  // namespace qv::voice_engine
