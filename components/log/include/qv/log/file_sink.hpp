// qv/log/file_sink.hpp - the agent's log sink: JSON lines into one file per UTC day, written by
// a thread of its own.
//
// An emitting thread drops events below INFO, formats the line itself (json_line.hpp, with the
// user's folders replaced) and hands it to a queue of at most 128000 lines; it never waits for the
// disk. A line that finds the queue full is dropped and counted. The thread "tracing-appender"
// writes the lines in the order it receives them into "agent.<YYYY-MM-DD>.log" in the folder,
// choosing the file by the UTC day on which each line was emitted, and keeps at most 14 such files
// (the current one included): the oldest are deleted once when the sink starts and again at each
// new day. Two starts on one day append to the same file.
//
//   auto sink = qv::log::FileSink::start({.folder = logs_dir, .user_folders =
//   qv::log::UserFolders::from_environment()}); if (!sink) return fail(sink.error().message());
//   qv::log::set_sink(*sink);          // or init_logging(), which also makes it the process default
//
// Lives on: `write` and `dropped_lines` on any thread; `stop` and the destructor on one owner
// thread, never on the writer thread.
// Errors: qv::log::Error (CreateFolder, OpenFile, ThreadSpawn) from `start`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "qv/log/error.hpp"
#include "qv/log/log.hpp"
#include "qv/log/log_file.hpp"
#include "qv/log/path_redaction.hpp"

namespace qv::log {

inline constexpr std::size_t kLogQueueCapacity = 128000;
inline constexpr std::size_t kMaxLogFiles = 14;
inline constexpr Level kFileMinLevel = Level::Info;
inline constexpr std::string_view kLogWriterThread = "tracing-appender";

struct FileSinkOptions {
  std::filesystem::path folder;
  // Folders replaced in text values (read once, when logging starts).
  UserFolders user_folders;
  // Wall clock in Unix milliseconds for `ts` and the day's file; empty means the system clock.
  std::function<std::int64_t()> now_unix_ms;
  // Where files are opened; empty means the file system.
  std::shared_ptr<LogFileOpener> files;
};

class FileSink final : public Sink {
 public:
  // Creates the folder (0700, with missing parents), opens the day's file, prunes old files and
  // starts the writer thread.
  [[nodiscard]] static std::expected<std::shared_ptr<FileSink>, Error> start(FileSinkOptions options);

  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const Record& record) override;

  // Refuses further lines (they are dropped), writes every line already queued and joins the
  // writer thread. Later calls do nothing.
  void stop();

  // Lines dropped because the queue was full or the sink was stopped.
  [[nodiscard]] std::uint64_t dropped_lines() const;

 private:
  struct State;
  explicit FileSink(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace qv::log
