// updates/services/downloader.cpp - attempts, retries, completion and verification of a download.
#include "updates/services/downloader.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "qv/async/block_on.hpp"
#include "qv/log/log.hpp"
#include "qv/text/encoding.hpp"
#include "qv/updates_core/download_rules.hpp"
#include "qv/updates_core/verify.hpp"
#include "updates/repositories/files.hpp"
#include "updates/services/update_service.hpp"

namespace qv::app::updates {

namespace {

constexpr log::Target kLog{"updates"};

using updates_core::AnswerClass;
using updates_core::ReleaseInfo;
using updates_core::UpdateFailure;

enum class AttemptEnd : std::uint8_t { Complete, Transient, Timeout, Invalid, Final };

// One attempt, run on a blocking thread: judges the answer, writes the body to the partial file.
class Attempt final : public DownloadReceiver {
 public:
  Attempt(const ReleaseInfo& release, const std::filesystem::path& folder, ResumePoint resume,
          Downloader::ProgressState& progress, const ProgressReporter& report, async::Clock& clock,
          std::int64_t deadline_mono_ms, std::function<void(std::optional<std::string>)> store_etag)
      : release_(release),
        folder_(folder),
        resume_(std::move(resume)),
        progress_(progress),
        report_(report),
        clock_(clock),
        deadline_(deadline_mono_ms),
        store_etag_(std::move(store_etag)) {}
  ~Attempt() override { close(); }
  Attempt(const Attempt&) = delete;
  Attempt& operator=(const Attempt&) = delete;

  bool on_response(const TransportResponse& response) override {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> total;
    switch (updates_core::classify_status(response.status)) {
      case AnswerClass::Whole: total = response.content_length; break;
      case AnswerClass::Partial: {
        // The range's total is the file's size; the body's own length covers only the rest.
        total = updates_core::accepted_range_total(response.content_range, resume_.offset);
        if (!total) return invalid(response.status);
        start = resume_.offset;
        break;
      }
      case AnswerClass::Transient:
        kLog.info("update.download_transient", {{"version", release_.version}, {"status", response.status}});
        return finish(AttemptEnd::Transient);
      case AnswerClass::Invalid: return invalid(response.status);
      case AnswerClass::Refused:
        kLog.warn("update.download_refused", {{"version", release_.version}, {"status", response.status}});
        return finish(AttemptEnd::Final);
    }
    store_etag_(response.etag);
    if (start > 0) progress_.resumed = true;
    progress_.total = total;

    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return io_failed(error.message());
    const auto path = partial_path(folder_, release_.version);
    file_ = std::fopen(path->c_str(), start > 0 ? "ab" : "wb");
    if (file_ == nullptr) return io_failed(std::strerror(errno));
    written_ = start;
    // The attempt's first report counts as its first percentage.
    static_cast<void>(gate_.should_report(written_, progress_.total));
    report_(written_, progress_.total);
    return true;
  }

  bool on_chunk(std::string_view bytes) override {
    if (bytes.empty()) return true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return io_failed(std::strerror(errno));
    written_ += bytes.size();
    progress_.received += bytes.size();
    if (gate_.should_report(written_, progress_.total)) report_(written_, progress_.total);
    return true;
  }

  [[nodiscard]] bool stop_requested() const override {
    if (end_) return true;
    if (clock_.mono_ms() >= deadline_) {
      timed_out_ = true;
      return true;
    }
    return false;
  }

  // The attempt's end once the transfer returned with `transport`.
  AttemptEnd conclude(std::expected<void, TransportError> transport) {
    const bool closed = close();
    if (end_) return *end_;
    if (timed_out_) return AttemptEnd::Timeout;
    if (!transport) return AttemptEnd::Transient;
    if (!closed) {
      io_failed(std::strerror(errno));
      return AttemptEnd::Final;
    }
    if (progress_.total && written_ < *progress_.total) return AttemptEnd::Transient;
    return AttemptEnd::Complete;
  }

 private:
  bool finish(AttemptEnd end) {
    end_ = end;
    return false;
  }
  bool invalid(std::uint16_t status) {
    kLog.warn("update.download_invalid", {{"version", release_.version}, {"status", status}});
    return finish(AttemptEnd::Invalid);
  }
  bool io_failed(const std::string& error) {
    kLog.error("update.download_io_failed", {{"version", release_.version}, {"error", error}});
    return finish(AttemptEnd::Final);
  }
  // True when the file closed cleanly (or was never open).
  bool close() {
    if (file_ == nullptr) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

  const ReleaseInfo& release_;
  const std::filesystem::path& folder_;
  const ResumePoint resume_;
  Downloader::ProgressState& progress_;
  const ProgressReporter& report_;
  async::Clock& clock_;
  const std::int64_t deadline_;
  std::function<void(std::optional<std::string>)> store_etag_;
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;
  updates_core::ProgressGate gate_;
  std::optional<AttemptEnd> end_;
  mutable bool timed_out_ = false;
};

}  // namespace

Downloader::Downloader(DownloaderConfig config, std::shared_ptr<DownloadTransport> transport,
                       std::shared_ptr<SettingsCell> cell, async::Runtime& runtime, async::Clock& clock)
    : config_(std::move(config)),
      transport_(std::move(transport)),
      cell_(std::move(cell)),
      runtime_(runtime),
      clock_(clock) {}

boost::asio::awaitable<DownloadOutcome> Downloader::download(ReleaseInfo release, ProgressReporter report) {
  auto guard = co_await lock_.lock();
  if (!updates_core::parse_triple(release.version) ||
      !updates_core::download_url_allowed(release.download_url, config_.loopback_http_allowed)) {
    kLog.warn("update.release_invalid", {{"version", release.version}, {"url", release.download_url}});
    co_return DownloadFailed{UpdateFailure::Server};
  }
  const auto settings = co_await cell_->get();
  auto blocking = runtime_.run_blocking(
      [folder = config_.folder, version = release.version] { return installer_present(folder, version); });
  const bool present = co_await std::move(blocking);
  if (settings.downloaded_version == release.version && present) {
    co_return DownloadReady{*installer_path(config_.folder, release.version)};
  }

  ProgressState progress;
  std::size_t retries = 0;
  while (true) {
    const auto current = co_await cell_->get();
    const std::uint64_t held = partial_length(config_.folder, release.version);
    ResumePoint resume;
    if (held > 0 && current.download_etag) resume = ResumePoint{current.download_etag, held};

    auto store_etag = [this](std::optional<std::string> etag) {
      auto change = cell_->update([etag = std::move(etag)](updates_core::UpdateSettings& s) { s.download_etag = etag; });
      static_cast<void>(async::block_on(runtime_, std::move(change)));
    };
    const std::int64_t deadline = clock_.mono_deadline(config_.attempt_timeout_ms);
    auto run = [&, resume = std::move(resume)]() mutable {
      Attempt attempt(release, config_.folder, resume, progress, report, clock_, deadline, store_etag);
      auto transport = transport_->get(release.download_url, resume, attempt);
      return attempt.conclude(transport);
    };
    auto blocking_2 = runtime_.run_blocking(std::move(run));
    const AttemptEnd end = co_await std::move(blocking_2);

    if (end == AttemptEnd::Complete) {
      auto completion = complete(release, progress);
      DownloadOutcome completed = co_await std::move(completion);
      co_return completed;
    }
    if (end == AttemptEnd::Final) co_return DownloadFailed{UpdateFailure::Server};
    if (end == AttemptEnd::Invalid) {
      auto blocking_3 = runtime_.run_blocking(
          [folder = config_.folder, version = release.version] { remove_update_files(folder, version); });
      co_await std::move(blocking_3);
      auto change = cell_->update([](updates_core::UpdateSettings& s) { s.download_etag.reset(); });
      co_await std::move(change);
      co_return DownloadFailed{UpdateFailure::Server};
    }
    const std::uint64_t received = partial_length(config_.folder, release.version);
    if (retries == config_.retry_delays_ms.size()) {
      kLog.warn("update.download_paused", {{"version", release.version}, {"received", received}});
      co_return DownloadPaused{received, progress.total};
    }
    kLog.info("update.download_retry", {{"version", release.version},
                                        {"received", received},
                                        {"reason", end == AttemptEnd::Timeout ? "timeout" : "cut"}});
    auto pause = clock_.sleep_for(config_.retry_delays_ms[retries++]);
    co_await std::move(pause);
  }
}

boost::asio::awaitable<DownloadOutcome> Downloader::complete(const ReleaseInfo& release, const ProgressState& progress) {
  const auto partial = *partial_path(config_.folder, release.version);
  // Read and checked in one blocking step, so the whole package is held only there.
  struct Checked {
    bool read = false;
    std::optional<updates_core::VerifyError> error;
  };
  auto check = [&]() -> Checked {
    auto bytes = read_update_file(partial);
    if (!bytes) return {};
    auto verified = updates_core::verify_update(qv::text::as_bytes(*bytes), release.signature, config_.public_key, release.version);
    return Checked{true, verified ? std::nullopt : std::optional(verified.error())};
  };
  auto blocking = runtime_.run_blocking(std::move(check));
  const Checked checked = co_await std::move(blocking);
  if (!checked.read) co_return DownloadFailed{UpdateFailure::Server};
  if (checked.error) {
    auto rejection = on_verify_failed(release.version, updates_core::verify_error_text(*checked.error));
    co_await std::move(rejection);
    co_return DownloadFailed{UpdateFailure::Signature};
  }
  auto blocking_2 = runtime_.run_blocking(
      [folder = config_.folder, version = release.version] { return promote_partial(folder, version); });
  auto promoted = co_await std::move(blocking_2);
  if (!promoted) co_return DownloadFailed{UpdateFailure::Server};
  auto change = cell_->update([version = release.version](updates_core::UpdateSettings& s) {
    s.downloaded_version = version;
    s.download_etag.reset();
  });
  co_await std::move(change);
  kLog.info("update.download_completed",
            {{"version", release.version}, {"bytes", progress.received}, {"resumed", progress.resumed}});
  co_return DownloadReady{*promoted};
}

boost::asio::awaitable<void> Downloader::on_verify_failed(std::string version, std::string reason) {
  kLog.error("update.verify_failed", {{"version", version}, {"reason", reason}});
  auto blocking = runtime_.run_blocking([folder = config_.folder, version] { remove_update_files(folder, version); });
  co_await std::move(blocking);
  auto change = cell_->update([version](updates_core::UpdateSettings& s) {
    if (s.downloaded_version == version) s.downloaded_version.reset();
    s.rejected_version = version;
    s.download_etag.reset();
  });
  co_await std::move(change);
}

boost::asio::awaitable<bool> download_release(UpdateService& service, ReleaseInfo release) {
  using updates_core::PhaseKind;
  using updates_core::UpdatePhase;
  set_phase(service, UpdatePhase::progress(PhaseKind::Downloading, release.version, 0, std::nullopt));
  auto self = service.shared_from_this();
  ProgressReporter report = [self, version = release.version](std::uint64_t received, std::optional<std::uint64_t> total) {
    set_phase(*self, UpdatePhase::progress(PhaseKind::Downloading, version, received, total));
  };
  const std::string version = release.version;
  auto transfer = service.downloader->download(std::move(release), std::move(report));
  const DownloadOutcome outcome = co_await std::move(transfer);
  if (std::holds_alternative<DownloadReady>(outcome)) co_return true;
  if (const auto* paused = std::get_if<DownloadPaused>(&outcome)) {
    set_phase(service, UpdatePhase::progress(PhaseKind::DownloadPaused, version, paused->received, paused->total));
  } else {
    set_phase(service, UpdatePhase::failed(std::get<DownloadFailed>(outcome).reason));
  }
  co_return false;
}

}  // namespace qv::app::updates
