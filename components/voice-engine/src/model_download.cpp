// qv/voice_engine/model_download.cpp - the download task: registry, verify or resume, attempts
// with retries, digest, rename and stamp.
#include "qv/voice_engine/model_download.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "part_file.hpp"
#include "qv/http/transfer.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_core/catalog_validation.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "sha256.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <thread>
#include <variant>

namespace qv::voice_engine {
namespace {

namespace fs = std::filesystem;
using voice_core::CatalogFile;
using voice_core::Code;
using voice_core::VoiceError;

// Downloads one catalog file into the models folder, resuming a partial file where it can and
// accepting the result only when its SHA-256 matches the catalog. run_download registers the
// entry's id and runs a DownloadTask, which makes one or more attempts, each sending requests
// whose answers go to a fresh AttemptSink. Task and sink share the part file, the running hash and
// the received count, and these three must always describe the same bytes. Only after the digest
// check is the part renamed to the model file and stamped.
constexpr log::Target kLog{"voice_engine::models::download"};
// Bytes read per step while hashing a file; cancellation is checked once per block.
constexpr std::size_t kHashBlock = 1'048'576;
constexpr std::int64_t kProgressEveryMs = 200;
constexpr std::int64_t kWaitSliceMs = 100;

// Steady time does not jump when the wall clock is changed, so timeouts and waits hold.
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One attempt's outcome: done, retry with a reason, or a final error.
struct Retry {
  std::string reason;
};
using Attempt = std::variant<std::monostate, Retry, VoiceError>;

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  // The whole text has to be digits: "12x" stops early and is rejected, as are an empty text and a
  // value beyond 64 bits. The caller then goes without the early size check.
  const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The url's path from the first '/' after "://" (query included), "/" when there is none.
std::string path_part(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "/";
  // Starts after the three characters of "://", so its own slashes are not taken for the path.
  const std::size_t slash = url.find('/', scheme + 3);
  if (slash == std::string_view::npos) return "/";
  return std::string(url.substr(slash));
}

// A Location resolved against the address it answered.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  // The base must be a full address, while a Location may be relative: "c.bin" answered from path
  // "/a/b.bin" resolves to "/a/c.bin".
  auto base_url = boost::urls::parse_uri(base);
  auto reference = boost::urls::parse_uri_reference(location);
  if (!base_url || !reference) return std::nullopt;
  boost::urls::url resolved;
  if (!boost::urls::resolve(*base_url, *reference, resolved)) return std::nullopt;
  return std::string(resolved.buffer());
}

class DownloadTask;

// Receives one answer: checks its head, then writes, hashes and counts its body.
class AttemptSink final : public http::BodySink {
 public:
  AttemptSink(DownloadTask& task, std::int64_t timeout_ms) : task_(task), timeout_ms_(timeout_ms) {
    // The clock starts at construction, so the time spent waiting for the head counts towards the
    // timeout too.
    last_activity_ms_ = steady_ms();
  }

  bool on_head(http::ReceivedHead head) override;
  bool on_data(std::string_view bytes) override;
  [[nodiscard]] bool stop_requested() const override;

  std::optional<http::ReceivedHead> head;
  std::optional<std::string> redirect;  // the Location of a 3xx
  // Mutable because stop_requested is const and still has to record why it stopped the transfer.
  mutable std::optional<Attempt> outcome;  // set when the sink itself ended the attempt

 private:
  DownloadTask& task_;
  std::int64_t timeout_ms_;
  std::int64_t last_activity_ms_;
  // Empty until on_head accepts the answer; the descriptor closes with the sink.
  std::optional<detail::PartFile> file_;
};

class DownloadTask {
 public:
  DownloadTask(ModelDownloader& downloader, const CatalogFile& entry, const ProgressCallback& progress,
               const std::atomic<bool>& cancel)
      : downloader_(downloader),
        options_(downloader.options()),
        entry_(entry),
        progress_(progress),
        cancel_(cancel),
        model_path_(options_.models_dir / entry.file),
        part_path_(part_path(options_.models_dir, entry)),
        start_ms_(now_ms()) {}

  std::expected<fs::path, VoiceError> run();

  // For the sink.
  [[nodiscard]] bool cancelled() const { return cancel_.load(); }
  [[nodiscard]] std::uint64_t received() const { return received_; }
  [[nodiscard]] std::uint64_t size() const { return entry_.size; }
  [[nodiscard]] const fs::path& part() const { return part_path_; }
  std::expected<void, VoiceError> restart_part();
  // Called after the bytes were written to the part, so hash and count never run ahead of the
  // file.
  void take_chunk(std::string_view bytes) {
    hash_.update(bytes);
    received_ += bytes.size();
    emit_progress(DownloadPhase::Downloading, received_, false);
  }
  void drop_part() {
    // The error is ignored because callers are already returning a failure of their own.
    std::error_code ignored;
    fs::remove(part_path_, ignored);
  }

 private:
  // Times progress reports only, and can be replaced through the options; timeouts and retry waits
  // use steady_ms directly.
  [[nodiscard]] std::int64_t now_ms() const { return options_.monotonic_ms ? options_.monotonic_ms() : steady_ms(); }
  void emit_progress(DownloadPhase phase, std::uint64_t bytes, bool force);
  std::expected<std::uint64_t, VoiceError> hash_file(const fs::path& path);
  std::expected<fs::path, VoiceError> finish_ready();
  std::expected<void, VoiceError> resume();
  Attempt download_file(const std::string& address);
  Attempt one_request(const std::string& url, AttemptSink& sink);
  std::expected<void, VoiceError> wait_retry(std::int64_t delay_ms);
  std::string address() const;

  ModelDownloader& downloader_;
  const DownloaderOptions& options_;
  // The entry, callback and cancel flag are held by reference, so the caller must keep them alive
  // until run returns.
  const CatalogFile& entry_;
  const ProgressCallback& progress_;
  const std::atomic<bool>& cancel_;
  const fs::path model_path_;
  const fs::path part_path_;
  // Covers exactly the first received_ bytes of the part while downloading. run also borrows it to
  // check an existing model file, which is why resume resets it.
  detail::Sha256 hash_;
  std::uint64_t received_ = 0;
  // Its initialiser calls now_ms, which reads options_, so options_ has to stay declared above it.
  // The same holds for the two paths.
  const std::int64_t start_ms_;
  std::optional<std::int64_t> last_report_ms_;
};

bool AttemptSink::on_head(http::ReceivedHead received) {
  last_activity_ms_ = steady_ms();
  const std::uint16_t status = received.status;
  head = std::move(received);
  // Returning false from on_head refuses the body; outcome carries the reason to one_request.
  const auto retry = [&](std::string reason) {
    outcome = Retry{std::move(reason)};
    return false;
  };
  const auto restart_then_retry = [&](std::string reason) {
    if (auto restarted = task_.restart_part(); !restarted) {
      outcome = restarted.error();
      return false;
    }
    return retry(std::move(reason));
  };
  // A redirect without a Location falls through to the last branch and ends the download with its
  // status.
  if (is_redirect(status)) {
    if (auto location = head->header("location")) {
      redirect = std::string(*location);
      return false;
    }
  }
  if (status == 206) {
    const std::string_view range = head->header("content-range").value_or("");
    // The answer must continue at the first missing byte: with 600 bytes received it has to begin
    // "bytes 600-". The dash matters, since "bytes 60" alone would also match a range starting at
    // 600. A missing header fails the test as well.
    if (!visible_ascii(range) || !range.starts_with("bytes " + std::to_string(task_.received()) + "-")) {
      return restart_then_retry("content-range inesperado");
    }
  } else if (status == 200) {
    // A 200 carries the whole file even though a range was asked for. Appending it to the existing
    // bytes would spoil the part, so the part is emptied first.
    if (task_.received() > 0) {
      if (auto restarted = task_.restart_part(); !restarted) {
        outcome = restarted.error();
        return false;
      }
    }
  } else if (status == 416) {
    // The requested range was refused, so the part is emptied and the next attempt asks for the
    // file from byte 0.
    return restart_then_retry("416");
  } else if (status == 429 || (status >= 500 && status <= 599)) {
    // Throttling and server errors may pass, so the part is kept and the attempt repeated. Other
    // statuses are final.
    return retry("http " + std::to_string(status));
  } else {
    outcome = VoiceError(Code::Download, "http " + std::to_string(status));
    return false;
  }
  if (auto length = head->header("content-length")) {
    const std::optional<std::uint64_t> bytes = parse_length(*length);
    // content-length counts only this body, so the bytes already held are added: 600 held plus 400
    // announced fits a size of 1000, while 401 does not. This has to follow the restart above,
    // which sets the count to 0.
    if (bytes && task_.received() + *bytes > task_.size()) {
      task_.drop_part();
      outcome = VoiceError(Code::Download, "más grande que el catálogo");
      return false;
    }
  }
  // Opened last, so a refused answer never opens the part for appending.
  auto opened = detail::PartFile::open_append(task_.part());
  if (!opened) {
    outcome = VoiceError::from_io(opened.error());
    return false;
  }
  file_.emplace(std::move(*opened));
  return true;
}

bool AttemptSink::on_data(std::string_view bytes) {
  last_activity_ms_ = steady_ms();
  if (task_.cancelled()) {
    outcome = VoiceError(Code::Cancelled);
    return false;
  }
  if (!file_) return false;
  // Checked again for each chunk, because the length may be absent or unreadable in the head. The
  // chunk is refused before any of it is written.
  if (task_.received() + bytes.size() > task_.size()) {
    // Closes the descriptor before the file is removed.
    file_.reset();
    task_.drop_part();
    outcome = VoiceError(Code::Download, "más grande que el catálogo");
    return false;
  }
  // A local write error is final and is not retried.
  if (auto written = file_->write(bytes); !written) {
    outcome = VoiceError::from_io(written.error());
    return false;
  }
  task_.take_chunk(bytes);
  return true;
}

bool AttemptSink::stop_requested() const {
  // The first recorded outcome stands; later checks do not replace it.
  if (outcome) return true;
  if (task_.cancelled()) {
    outcome = VoiceError(Code::Cancelled);
    return true;
  }
  // Measures silence, not total time: each head or chunk restarts the count, so a slow transfer
  // that keeps moving is not stopped.
  if (steady_ms() - last_activity_ms_ > timeout_ms_) {
    outcome = Retry{head ? "sin datos" : "timeout"};
    return true;
  }
  return false;
}

void DownloadTask::emit_progress(DownloadPhase phase, std::uint64_t bytes, bool force) {
  const std::int64_t now = now_ms() - start_ms_;
  // The first report always passes, then one per 200 ms: after a report at 1000, one at 1150 is
  // dropped and one at 1200 goes out. Verifying and Downloading share this limit, and force
  // bypasses it.
  if (!force && last_report_ms_ && now - *last_report_ms_ < kProgressEveryMs) return;
  last_report_ms_ = now;
  if (progress_) progress_(DownloadProgress{entry_.id, entry_.file, bytes, entry_.size, phase});
}

std::expected<void, VoiceError> DownloadTask::restart_part() {
  // The file is emptied before the count and hash are reset, so a failure here leaves them
  // unchanged.
  if (auto emptied = detail::empty_part(part_path_); !emptied) return std::unexpected(VoiceError::from_io(emptied.error()));
  received_ = 0;
  hash_.reset();
  return {};
}

// Adds the file to hash_ without resetting it; callers reset first. It does not touch received_,
// so the caller decides whether the count becomes the resume position.
std::expected<std::uint64_t, VoiceError> DownloadTask::hash_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(VoiceError::from_io(std::error_code(errno, std::generic_category())));
  std::string block(kHashBlock, '\0');
  std::uint64_t count = 0;
  for (;;) {
    if (cancel_.load()) return std::unexpected(VoiceError(Code::Cancelled));
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // A short last block is still hashed; only a read that yields nothing ends the loop.
    if (got == 0) break;
    hash_.update(std::string_view(block.data(), got));
    count += got;
    emit_progress(DownloadPhase::Verifying, count, false);
  }
  if (in.bad()) return std::unexpected(VoiceError::from_io(std::error_code(EIO, std::generic_category())));
  return count;
}

std::expected<fs::path, VoiceError> DownloadTask::finish_ready() {
  emit_progress(DownloadPhase::Done, entry_.size, true);
  return model_path_;
}

std::expected<void, VoiceError> DownloadTask::resume() {
  hash_.reset();
  received_ = 0;
  const std::optional<FileFacts> partial = file_facts(part_path_);
  if (!partial) return {};
  // A part larger than the catalog size cannot be the beginning of the wanted file, so it starts
  // again from nothing.
  if (partial->size > entry_.size) {
    if (auto emptied = detail::empty_part(part_path_); !emptied) {
      return std::unexpected(VoiceError::from_io(emptied.error()));
    }
    return {};
  }
  if (partial->size == 0) return {};
  // The hash state is not kept on disk, so the existing bytes are read again. Afterwards hash_
  // stands as if they had just arrived, and new chunks continue from there.
  auto hashed = hash_file(part_path_);
  if (!hashed) return std::unexpected(hashed.error());
  received_ = *hashed;
  return {};
}

std::string DownloadTask::address() const {
  if (!options_.base_url) return entry_.url;
  // Replaces scheme and host but keeps path and query. path_part begins with '/', so a base_url
  // that ends in one yields a double slash.
  return *options_.base_url + path_part(entry_.url);
}

Attempt DownloadTask::one_request(const std::string& url, AttemptSink& sink) {
  http::Transfer transfer;
  transfer.method = http::Method::Get;
  transfer.url = url;
  // With 600 bytes held this asks for "bytes=600-", from the first missing byte to the end. With
  // none held the header is left out and a plain 200 is expected.
  if (received_ > 0) transfer.headers.push_back("Range: bytes=" + std::to_string(received_) + "-");
  auto done = downloader_.client().perform(transfer, sink);
  // The sink's verdict comes before the transfer's result, because a transfer the sink stopped may
  // also report an error, and that one would hide the real reason.
  if (sink.outcome) return *sink.outcome;
  if (sink.redirect) return std::monostate{};
  if (!done) {
    // A cut body is not reported here; download_file flushes what arrived and then sees that the
    // count is short.
    if (!done.error().body_cut) return Retry{done.error().text};
  }
  return std::monostate{};
}

Attempt DownloadTask::download_file(const std::string& start) {
  // A part completed by an earlier run goes straight to the digest check; asking for the range
  // after its last byte could only be refused.
  if (received_ == entry_.size) return std::monostate{};
  std::vector<std::string> visited{start};
  std::string url = start;
  // Each pass is one hop. Redirects stay within the same attempt, and every hop sends the same
  // range because received_ has not changed.
  for (;;) {
    AttemptSink sink(*this, options_.timeout_ms);
    Attempt attempt = one_request(url, sink);
    if (!std::holds_alternative<std::monostate>(attempt)) return attempt;
    if (sink.redirect) {
      const std::optional<std::string> target = resolve_location(url, *sink.redirect);
      // A rejected redirect uses up an attempt, and the next one begins again at the start
      // address.
      if (!target) return Retry{"redirección no permitida a " + *sink.redirect};
      if (auto allowed = redirect_policy(*target, visited, options_.redirect_domains); !allowed) {
        return Retry{allowed.error()};
      }
      visited.push_back(*target);
      url = *target;
      continue;
    }
    // The body ended (or the connection closed before its announced length).
    auto opened = detail::PartFile::open_append(part_path_);
    if (!opened) return VoiceError::from_io(opened.error());
    // fdatasync acts on the file's data, not on one descriptor's writes, so this also covers what
    // the sink wrote through its own. Flushing before the size test keeps the bytes of a cut
    // transfer for the next resume.
    if (auto flushed = opened->flush(); !flushed) return VoiceError::from_io(flushed.error());
    if (received_ != entry_.size) return Retry{"conexión cortada"};
    return std::monostate{};
  }
}

std::expected<void, VoiceError> DownloadTask::wait_retry(std::int64_t delay_ms) {
  const std::int64_t until = steady_ms() + delay_ms;
  for (;;) {
    if (cancel_.load()) return std::unexpected(VoiceError(Code::Cancelled));
    const std::int64_t left = until - steady_ms();
    if (left <= 0) return {};
    // Sleeps in slices so that cancellation is noticed within about 100 ms: a wait of 250 ms
    // sleeps roughly 100, 100 and 50.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kWaitSliceMs)));
  }
}

std::expected<fs::path, VoiceError> DownloadTask::run() {
  switch (verify_model(options_.models_dir, entry_).state) {
    case ModelFileState::Ready:
      return finish_ready();
    case ModelFileState::Corrupt:
      // The wrong size already rules the file out, so model, stamp and part are removed without
      // hashing.
      if (auto removed = remove_model_files(options_.models_dir, entry_); !removed) return std::unexpected(removed.error());
      break;
    // The size is right but no stamp vouches for the file. Hashing it once may save the whole
    // download, and the new stamp spares later runs the work.
    case ModelFileState::Unverified: {
      hash_.reset();
      auto hashed = hash_file(model_path_);
      if (!hashed) return std::unexpected(hashed.error());
      const std::string digest = hash_.finish_hex();
      if (digest == entry_.sha256) {
        if (auto stamped = write_stamp(model_path_, digest); !stamped) return std::unexpected(stamped.error());
        return finish_ready();
      }
      kLog.warn("voice.models.corrupt", {{"file", entry_.file}});
      if (auto removed = remove_model_files(options_.models_dir, entry_); !removed) return std::unexpected(removed.error());
      break;
    }
    case ModelFileState::Missing:
    case ModelFileState::Partial:
      break;
  }
  if (auto folder = detail::ensure_private_folder(options_.models_dir); !folder) {
    return std::unexpected(VoiceError::from_io(folder.error()));
  }
  // Must come before the first attempt: it resets the hash left by the check above and sets the
  // resume position.
  if (auto resumed = resume(); !resumed) return std::unexpected(resumed.error());

  const std::string start = address();
  for (std::size_t attempt = 0;; ++attempt) {
    Attempt outcome = download_file(start);
    if (std::holds_alternative<std::monostate>(outcome)) break;
    if (auto* final_error = std::get_if<VoiceError>(&outcome)) return std::unexpected(std::move(*final_error));
    const std::string reason = std::get<Retry>(outcome).reason;
    // One more attempt than there are delays: with two delays, attempts 0 and 1 are followed by a
    // wait, and a failure of attempt 2 ends the download with its reason. Received bytes carry
    // over between attempts.
    if (attempt >= options_.retry_delays_ms.size()) return std::unexpected(VoiceError(Code::Download, reason));
    kLog.warn("voice.models.retry", {{"file", entry_.file}, {"attempt", attempt}, {"reason", reason}});
    if (auto waited = wait_retry(options_.retry_delays_ms[attempt]); !waited) return std::unexpected(waited.error());
  }

  const std::string digest = hash_.finish_hex();
  if (digest != entry_.sha256) {
    // A full-sized part with a wrong digest cannot be repaired by resuming, so it is removed and
    // the next run starts from byte 0.
    drop_part();
    return std::unexpected(VoiceError(Code::ModelCorrupt, entry_.file + ": sha256 " + digest));
  }
  std::error_code renamed;
  // The final name appears only after the digest matched. The stamp follows because write_stamp
  // reads size and time from the renamed file; if it fails, the next run finds the model
  // unverified and hashes it again.
  fs::rename(part_path_, model_path_, renamed);
  if (renamed) return std::unexpected(VoiceError::from_io(renamed));
  if (auto stamped = write_stamp(model_path_, digest); !stamped) return std::unexpected(stamped.error());
  emit_progress(DownloadPhase::Done, entry_.size, true);
  kLog.info("voice.models.downloaded", {{"file", entry_.file}, {"bytes", entry_.size}});
  return model_path_;
}

}  // namespace

ModelDownloader::ModelDownloader(DownloaderOptions options, std::unique_ptr<http::HandlePool> client)
    : options_(std::move(options)), client_(std::move(client)) {}

ModelDownloader::~ModelDownloader() = default;

std::expected<std::shared_ptr<ModelDownloader>, VoiceError> ModelDownloader::create(DownloaderOptions options) {
  // No overall limit: a model takes as long as it takes; the task watches heads and chunks itself.
  auto client = http::HandlePool::create({options.user_agent, http::PoolTimeouts{options.timeout_ms, 0}});
  if (!client) return std::unexpected(VoiceError(Code::Io, client.error()));
  // The options are moved only now, after the pool has read its user agent and timeout from them.
  return std::shared_ptr<ModelDownloader>(new ModelDownloader(std::move(options), std::move(*client)));
}

bool ModelDownloader::try_register(const std::string& id) {
  std::lock_guard lock(registry_mutex_);
  // Test and insertion happen under one lock, so of two simultaneous calls with the same id only
  // one gets true.
  return registry_.insert(id).second;
}

void ModelDownloader::unregister(const std::string& id) {
  std::lock_guard lock(registry_mutex_);
  registry_.erase(id);
}

std::expected<fs::path, VoiceError> run_download(ModelDownloader& downloader, const CatalogFile& entry,
                                                 const ProgressCallback& progress, const std::atomic<bool>& cancel) {
  // A malformed entry stops here, before its id is registered or a path is built from its file
  // name.
  if (auto checked = voice_core::check_file_entry(entry); !checked) return std::unexpected(checked.error());
  if (!downloader.try_register(entry.id)) {
    return std::unexpected(VoiceError(Code::Download, entry.file + " ya se está descargando"));
  }
  // Releases the id on every way out. It is created only after registration succeeded; otherwise a
  // refused duplicate would erase the id of the download still running.
  struct Unregister {
    ModelDownloader& downloader;
    const std::string& id;
    ~Unregister() { downloader.unregister(id); }
  } unregister_on_exit{downloader, entry.id};
  // Declared after the guard, so the task is destroyed before the id becomes free again.
  DownloadTask task(downloader, entry, progress, cancel);
  return task.run();
}

}  // namespace qv::voice_engine
