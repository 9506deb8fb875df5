// qv/kits_core/download.cpp - download_kit: attempts over the shared client, resume and retries.
#include "qv/kits_core/download.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <span>
#include <variant>

#include "qv/async/clock.hpp"
#include "qv/http/transfer.hpp"
#include "qv/log/log.hpp"

namespace qv::kits_core {
namespace {

// Fetches a package into its cache file over HTTP, continuing from the bytes already there.
// download_kit loops over run_attempt, which reads the cache length, asks for the rest and hands
// the answer to an AttemptSink. The sink judges the head, appends the body and settles on
// Complete, Retry or a KitError. Only Retry leads to another round, after the policy's next delay.
// Between attempts the cache file's length is the only progress kept, so received_ must stay in
// step with the file.
constexpr qv::log::Target kLog{"kits"};
constexpr std::int64_t kConnectTimeoutMs = 30'000;

struct Complete {};
// A failure worth another attempt. The reason is logged, and becomes the DownloadFailed detail
// once the delays run out.
struct Retry {
  std::string reason;
};
using Attempt = std::variant<Complete, Retry, KitError>;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool visible_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// The whole text must be decimal digits that fit 64 bits: "", "-1", "12a" and an overflowing
// number give nullopt.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The cache file and the bytes it holds, for one download.
class CacheFile {
 public:
  CacheFile(const std::filesystem::path& path, FileSystem& fs) : path_(path), fs_(fs) {}

  // The file's length, 0 when it is missing or unreadable.
  [[nodiscard]] std::uint64_t length() const {
    // Reading an error as 0 makes the next request ask for the package from its start.
    const auto size = fs_.file_size(path_);
    return size ? *size : 0;
  }
  // Creates the file when missing and truncates it to nothing.
  [[nodiscard]] std::expected<void, KitError> empty() {
    auto file = fs_.create_file(path_);
    if (!file) return std::unexpected(io_error(file.error()));
    return {};
  }
  [[nodiscard]] std::expected<std::unique_ptr<OutputFile>, KitError> open_append() {
    auto file = fs_.open_append(path_);
    if (!file) return std::unexpected(io_error(file.error()));
    return std::move(*file);
  }
  void remove() { static_cast<void>(fs_.remove_file(path_)); }

 private:
  // Held by reference, so the path passed in must outlive this object.
  const std::filesystem::path& path_;
  FileSystem& fs_;
};

// One answer: judges its head, appends its body, and ends it on the head and idle deadlines.
class AttemptSink final : public http::BodySink {
 public:
  // Needs received <= size_bytes, or the unsigned size_bytes_ - received_ would wrap. The activity
  // clock starts here, so waiting for the head counts against the timeout too.
  AttemptSink(CacheFile& cache, std::uint64_t received, std::uint64_t size_bytes, std::int64_t timeout_ms,
              const DownloadProgressFn& progress)
      : cache_(cache),
        requested_from_(received),
        received_(received),
        size_bytes_(size_bytes),
        timeout_ms_(timeout_ms),
        progress_(progress),
        last_activity_ms_(steady_ms()) {}

  bool on_head(http::ReceivedHead head) override {
    last_activity_ms_ = steady_ms();
    head_seen_ = true;
    const std::uint16_t status = head.status;
    // A 200 carries the package from byte 0. With 400 of 1000 bytes cached, appending it would
    // repeat the first 400, so the file is emptied and received_ returns to 0.
    if (status == 200) {
      if (auto emptied = empty(); !emptied) return end(std::move(emptied.error()));
    } else if (status == 206) {
      const std::string_view range = head.header("content-range").value_or("");
      // After asking from byte 400 the range must start with "bytes 400-"; the dash keeps "bytes
      // 4000-" from matching. Bytes from another offset would corrupt the file.
      if (!head.header("content-range") || !visible_ascii(range) ||
          !range.starts_with("bytes " + std::to_string(requested_from_) + "-")) {
        return empty_then_retry("content-range");
      }
    } else if (status == 416) {
      // Emptying the file makes the next attempt ask without a range.
      return empty_then_retry("416");
    } else if (status == 429 || (status >= 500 && status <= 599)) {
      // The cached bytes stay, so the next attempt resumes from them.
      return end(Retry{std::to_string(status)});
    } else {
      return end(KitError::of(Code::DownloadFailed, "http " + std::to_string(status)));
    }
    if (auto declared = head.header("content-length")) {
      const std::optional<std::uint64_t> length = parse_length(*declared);
      // The declared length covers this answer only, so it is compared with what is left: 600
      // passes when 400 of 1000 are held, 601 does not. An unreadable length is ignored, as
      // on_data checks the real bytes.
      if (length && *length > size_bytes_ - received_) return end(KitError::of(Code::TooLarge));
    }
    auto file = cache_.open_append();
    if (!file) return end(std::move(file.error()));
    file_ = std::move(*file);
    return true;
  }

  bool on_data(std::string_view bytes) override {
    last_activity_ms_ = steady_ms();
    if (bytes.empty()) return true;
    if (!file_) return false;
    // Checked before writing, so the sink does not append past size_bytes_. Subtracting avoids the
    // overflow that adding the chunk size to received_ could cause.
    if (bytes.size() > size_bytes_ - received_) return end(KitError::of(Code::TooLarge));
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (auto written = file_->write(std::span(data, bytes.size())); !written) {
      return end(io_error(written.error()));
    }
    received_ += bytes.size();
    if (progress_) progress_(received_, size_bytes_);
    return true;
  }

  // Though const, this settles the outcome when the silence exceeds timeout_ms_: "timeout" before
  // a head arrived, "idle" after. Silence of exactly timeout_ms_ is still allowed.
  [[nodiscard]] bool stop_requested() const override {
    if (outcome_) return true;
    if (steady_ms() - last_activity_ms_ <= timeout_ms_) return false;
    outcome_ = Retry{head_seen_ ? "idle" : "timeout"};
    return true;
  }

  // What the answer came to, once `perform` has returned.
  [[nodiscard]] Attempt finish(const std::expected<void, http::TransportFailure>& performed) {
    // The sink's own verdict outranks the transport error, which may only reflect the sink
    // stopping the transfer. Moving from the value leaves the optional engaged with the same
    // alternative, which too_large reads afterwards.
    if (outcome_) return std::move(*outcome_);
    if (!performed) return Retry{performed.error().text};
    if (!file_) return Retry{"short"};
    if (auto synced = file_->sync(); !synced) return io_error(synced.error());
    // The short file is kept, and its length becomes the next attempt's starting offset.
    if (received_ != size_bytes_) return Retry{"short"};
    return Complete{};
  }

  // The answer ran past the package: nothing more is written and the file goes.
  [[nodiscard]] bool too_large() const {
    const auto* error = outcome_ ? std::get_if<KitError>(&*outcome_) : nullptr;
    return error && error->code == Code::TooLarge;
  }
  void close() { file_.reset(); }

 private:
  bool end(Attempt outcome) {
    // Always returns false, so a callback can record the outcome and stop the transfer in one
    // return statement.
    outcome_ = std::move(outcome);
    return false;
  }
  std::expected<void, KitError> empty() {
    if (auto emptied = cache_.empty(); !emptied) return emptied;
    received_ = 0;
    return {};
  }
  bool empty_then_retry(std::string reason) {
    if (auto emptied = empty(); !emptied) return end(std::move(emptied.error()));
    return end(Retry{std::move(reason)});
  }

  CacheFile& cache_;
  const std::uint64_t requested_from_;
  std::uint64_t received_;
  const std::uint64_t size_bytes_;
  const std::int64_t timeout_ms_;
  const DownloadProgressFn& progress_;
  std::int64_t last_activity_ms_;
  bool head_seen_ = false;
  std::unique_ptr<OutputFile> file_;
  mutable std::optional<Attempt> outcome_;  // set where the sink itself ends the attempt
};

Attempt run_attempt(http::HandlePool& client, const KitDownload& download, const DownloadPolicy& policy,
                    const DownloadProgressFn& progress, CacheFile& cache) {
  std::uint64_t received = cache.length();
  // A file longer than the package cannot be a partial copy of it, so it is started over.
  if (received > download.size_bytes) {
    if (auto emptied = cache.empty(); !emptied) return std::move(emptied.error());
    received = 0;
  }
  // Length alone decides here and no request is sent; the content is compared with its digest
  // later, in verify_and_install.
  if (received == download.size_bytes) return Complete{};

  http::Transfer transfer;
  transfer.method = http::Method::Get;
  transfer.url = download.url;
  if (received > 0) transfer.headers.push_back("range: bytes=" + std::to_string(received) + "-");
  AttemptSink sink(cache, received, download.size_bytes, policy.timeout_ms, progress);
  const auto performed = client.perform(transfer, sink);
  Attempt outcome = sink.finish(performed);
  if (sink.too_large()) {
    // The handle is released before the delete, since some platforms refuse to remove an open
    // file.
    sink.close();
    cache.remove();
  }
  return outcome;
}

}  // namespace

std::expected<std::unique_ptr<http::HandlePool>, std::string> make_download_client(std::string user_agent) {
  return http::HandlePool::create({std::move(user_agent), http::PoolTimeouts{kConnectTimeoutMs, 0}});
}

std::expected<void, KitError> download_kit(http::HandlePool& client, const KitDownload& download,
                                           const DownloadPolicy& policy, const DownloadProgressFn& progress,
                                           FileSystem& fs, async::Clock& clock) {
  CacheFile cache(download.cache_file, fs);
  for (std::size_t retries = 0;; ++retries) {
    Attempt outcome = run_attempt(client, download, policy, progress, cache);
    if (std::holds_alternative<Complete>(outcome)) return {};
    if (auto* failure = std::get_if<KitError>(&outcome)) return std::unexpected(std::move(*failure));
    const std::string reason = std::get<Retry>(outcome).reason;
    // N delays allow N + 1 attempts: two delays give three, and an empty list gives one.
    if (retries >= policy.retry_delays_ms.size()) return std::unexpected(KitError::of(Code::DownloadFailed, reason));
    kLog.warn("kits.download.retry", {{"attempt", retries}, {"reason", reason}});
    clock.sleep_thread_for(policy.retry_delays_ms[retries]);
  }
}

}  // namespace qv::kits_core
