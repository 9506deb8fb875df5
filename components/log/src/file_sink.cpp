// qv/log/file_sink.cpp - formatting on the emitting thread, writing on "tracing-appender".
#include "qv/log/file_sink.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "line_queue.hpp"
#include "qv/log/json_line.hpp"
#include "rolling_file.hpp"
#include "thread_name.hpp"

namespace qv::log {
namespace {

// Carries events from the emitting threads to log files through a bounded queue. `write` formats
// the line on the caller's thread and pushes it; one writer thread takes whole batches and hands
// them to the rolling file. The two sides share only the queue inside `State`. A line that cannot
// be formatted or queued is counted, not waited for. `stop` closes the queue and joins the writer,
// which first drains what is still waiting.
std::int64_t system_now_unix_ms() {
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void run_writer(detail::LineQueue& queue, detail::RollingFile& file) {
  std::vector<detail::QueuedLine> batch;
  // False comes only when the queue is closed and empty, so lines accepted before `stop` still
  // reach `file.write`.
  while (queue.take_all(batch)) {
    try {
      file.write(batch);
    } catch (...) {
      // Out of memory while gathering a write: this batch is lost, the writer goes on.
    }
  }
}

}  // namespace

// Held through a `unique_ptr`, so the queue keeps its address while the writer thread points to
// it; the thread must be joined before this is destroyed.
struct FileSink::State {
  State(const UserFolders& folders, std::function<std::int64_t()> now)
      : paths(folders), now_unix_ms(std::move(now)), queue(kLogQueueCapacity) {}

  const PathRedactor paths;
  const std::function<std::int64_t()> now_unix_ms;
  detail::LineQueue queue;
  std::atomic<std::uint64_t> dropped{0};
  std::mutex stop_mutex;  // serialises `stop` so the writer is joined once
  std::thread writer;
};

std::expected<std::shared_ptr<FileSink>, Error> FileSink::start(FileSinkOptions options) {
  if (!options.now_unix_ms) options.now_unix_ms = system_now_unix_ms;
  if (!options.files) options.files = system_log_files();
  // Opened on the calling thread before the writer exists, so the caller gets a failure to open as
  // a returned error.
  std::expected<detail::RollingFile, Error> file =
      detail::RollingFile::open(options.folder, options.files, kMaxLogFiles, options.now_unix_ms());
  if (!file) return std::unexpected(file.error());

  auto state = std::make_unique<State>(options.user_folders, std::move(options.now_unix_ms));
  try {
    state->writer =
        std::thread([queue = &state->queue, file = std::move(*file)]() mutable { run_writer(*queue, file); });
    detail::name_thread(state->writer, kLogWriterThread);
  } catch (const std::system_error&) {
    return std::unexpected(Error{Code::ThreadSpawn, "failed to spawn `tracing-appender` non-blocking worker thread"});
  }
  return std::shared_ptr<FileSink>(new FileSink(std::move(state)));
}

FileSink::FileSink(std::unique_ptr<State> state) : state_(std::move(state)) {}

FileSink::~FileSink() { stop(); }

void FileSink::write(const Record& record) {
  if (record.level < kFileMinLevel) return;
  try {
    // One clock reading serves both the line's `ts` and the queue entry that picks the day's file,
    // so the two agree even around midnight.
    const std::int64_t ts = state_->now_unix_ms();
    if (state_->queue.try_push({ts, format_json_line(record, ts, state_->paths)})) return;
  } catch (...) {
    // Formatting ran out of memory: the line is dropped like one that finds the queue full.
  }
  // Relaxed order is enough, since the count guards no other data.
  state_->dropped.fetch_add(1, std::memory_order_relaxed);
}

void FileSink::stop() {
  const std::lock_guard lock(state_->stop_mutex);
  // Must come before the join: a writer asleep in `take_all` wakes for new lines or for the close,
  // and would otherwise never end.
  state_->queue.close();
  // A second `stop`, such as the destructor's after an explicit one, finds the thread already
  // joined and does nothing.
  if (state_->writer.joinable()) state_->writer.join();
}

std::uint64_t FileSink::dropped_lines() const { return state_->dropped.load(std::memory_order_relaxed); }

}  // namespace qv::log
