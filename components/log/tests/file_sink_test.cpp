// Tests of the daily file sink: file names and levels, appending, midnight, retention, folder
// permissions and errors, the full queue that drops lines without holding the caller, threads.
#include "qv/log/file_sink.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::log {
namespace file_sink_test {
namespace {

namespace fs = std::filesystem;

// Drives a FileSink through its public calls and then checks the files it leaves behind. A typical
// test makes a temporary folder, sets a manual clock, starts the sink, emits records and stops the
// sink before reading, because the lines are written by another thread. The clock decides file
// names and timestamps, so midnight can be crossed without waiting. One test swaps the real files
// for in-memory ones that block the writer, which makes a full queue repeatable.
constexpr std::int64_t k20261214T100000 = 1797242400000;
constexpr std::int64_t k20240501T120000 = 1714564800000;
constexpr std::int64_t k20240501T235959_999 = 1714607999999;
constexpr std::int64_t k20240502T000000 = 1714608000000;

class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-log-test-") {}
};

// A wall clock the test moves by hand.
struct ManualClock {
  // Shared and atomic, because the sink keeps a function that reads the clock while the test goes
  // on setting it, and several threads may emit at once.
  std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(0);
  void set(std::int64_t unix_ms) const { now->store(unix_ms); }
  [[nodiscard]] std::function<std::int64_t()> function() const {
    // Captures the pointer by value, so the function stays valid after the ManualClock is gone and
    // still sees later calls of set.
    return [now = now] { return now->load(); };
  }
};

void emit(Sink& sink, Level level, std::string_view key, std::vector<Field> fields = {}) {
  sink.write(Record{level, "tests.file", key, fields});
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted to make comparisons with a
  // fixed list possible.
  std::ranges::sort(names);
  return names;
}

std::shared_ptr<FileSink> start_sink(const fs::path& folder, const ManualClock& clock,
                                     std::shared_ptr<LogFileOpener> files = {}) {
  std::expected<std::shared_ptr<FileSink>, Error> sink =
      FileSink::start({.folder = folder, .user_folders = {}, .now_unix_ms = clock.function(), .files = files});
  EXPECT_TRUE(sink.has_value()) << (sink ? "" : sink.error().message());
  // Null after a failed start. EXPECT_TRUE lets the helper go on, so callers follow with
  // ASSERT_TRUE before they use the sink.
  return sink ? *sink : nullptr;
}

TEST(FileSink, WritesInfoAndAboveToTheFileOfTheUtcDay) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20261214T100000);
  const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock);
  ASSERT_TRUE(sink);
  emit(*sink, Level::Trace, "tests.trace");
  emit(*sink, Level::Debug, "tests.debug");
  emit(*sink, Level::Info, "tests.info", {{"n", 1}});
  emit(*sink, Level::Warn, "tests.warn");
  emit(*sink, Level::Error, "tests.error");
  // The files are read only after stop, since the lines may still be on their way to the writer
  // before it.
  sink->stop();

  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"agent.2026-12-14.log"});
  const std::vector<std::string> lines = lines_of(read_file(folder.path() / "agent.2026-12-14.log"));
  ASSERT_EQ(lines.size(), 3u);
  // Compares the whole line, which pins the field order too: the members are sorted by name, so
  // the record's own "n" stands between "msg" and "target".
  EXPECT_EQ(lines[0],
            R"({"level":"INFO","msg":"tests.info","n":1,"target":"tests.file","ts":"2026-12-14T10:00:00.000Z"})");
  EXPECT_NE(lines[1].find(R"("msg":"tests.warn")"), std::string::npos);
  EXPECT_NE(lines[2].find(R"("msg":"tests.error")"), std::string::npos);
  EXPECT_EQ(sink->dropped_lines(), 0u);
}

TEST(FileSink, TwoStartsOnOneDayAppendToTheSameFile) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20240501T120000);
  for (int start = 0; start < 2; ++start) {
    // The sink lives for one round of the loop and is not stopped by hand, so its release has to
    // bring the line to disk before the next start and before the final read.
    const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock);
    ASSERT_TRUE(sink);
    emit(*sink, Level::Info, "tests.started", {{"start", start}});
    // Moves the clock to 13:00 of the same day: the second start gets the same file name and must
    // append instead of truncating.
    clock.set(k20240501T120000 + 3'600'000);
  }
  const std::vector<std::string> lines = lines_of(read_file(folder.path() / "agent.2024-05-01.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("start":0)"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("start":1)"), std::string::npos);
}

TEST(FileSink, ARunThatCrossesMidnightUtcContinuesInTheNewDaysFile) {
  TempFolder folder;
  ManualClock clock;
  // The last millisecond of the day; the next clock value is exactly 1 ms later and already
  // belongs to 2024-05-02.
  clock.set(k20240501T235959_999);
  const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock);
  ASSERT_TRUE(sink);
  emit(*sink, Level::Info, "tests.before");
  clock.set(k20240502T000000);
  emit(*sink, Level::Info, "tests.after");
  // An emitter that read the clock just before midnight but queued after the first line of the
  // new day: the writer never goes back to the old file.
  clock.set(k20240501T235959_999);
  emit(*sink, Level::Info, "tests.late");
  sink->stop();

  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"agent.2024-05-01.log", "agent.2024-05-02.log"}));
  const std::vector<std::string> old_day = lines_of(read_file(folder.path() / "agent.2024-05-01.log"));
  const std::vector<std::string> new_day = lines_of(read_file(folder.path() / "agent.2024-05-02.log"));
  ASSERT_EQ(old_day.size(), 1u);
  EXPECT_NE(old_day[0].find(R"("msg":"tests.before","target":"tests.file","ts":"2024-05-01T23:59:59.999Z")"),
            std::string::npos);
  // Two lines, because the late one lands here although the clock showed the old day when it was
  // emitted.
  ASSERT_EQ(new_day.size(), 2u);
  EXPECT_NE(new_day[0].find(R"("msg":"tests.after","target":"tests.file","ts":"2024-05-02T00:00:00.000Z")"),
            std::string::npos);
  EXPECT_NE(new_day[1].find(R"("msg":"tests.late")"), std::string::npos);
}

TEST(FileSink, KeepsAtMostFourteenLogFilesAndTouchesNoOtherFile) {
  TempFolder folder;
  const fs::file_time_type now = fs::file_time_type::clock::now();
  std::vector<std::string> old_names;
  for (int day = 1; day <= 20; ++day) {
    char name[32];
    std::snprintf(name, sizeof name, "agent.2024-04-%02d.log", day);
    old_names.emplace_back(name);
    std::ofstream(folder.path() / name) << "old\n";
    // A higher day number means a newer file: day 1 is 99 hours old and day 20 is 80 hours old, so
    // age and name give the same order.
    fs::last_write_time(folder.path() / name, now - std::chrono::hours(100 - day));
  }
  // Each of these misses the prefix, the suffix or both. They are made older than the real logs,
  // so a pattern that is too loose would delete them first and the test would notice.
  const std::vector<std::string> others = {"agent.cfg.bak", "agent.txt", "notes.txt", "other.log"};
  for (const std::string& name : others) {
    std::ofstream(folder.path() / name) << "keep\n";
    fs::last_write_time(folder.path() / name, now - std::chrono::hours(1000));
  }
  // The name fits the log pattern, so only the check for a regular file keeps this folder from
  // being counted or removed.
  fs::create_directory(folder.path() / "agent.dir.log");
  fs::last_write_time(folder.path() / "agent.dir.log", now - std::chrono::hours(1000));

  ManualClock clock;
  clock.set(k20240501T120000);
  const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock);
  ASSERT_TRUE(sink);

  // The new day's file counts toward the limit of 14, so 13 of the 20 old files stay. Indexes 0 to
  // 6 go, and index 7, "agent.2024-04-08.log", is the oldest survivor.
  std::vector<std::string> expected(old_names.begin() + 7, old_names.end());  // the 13 newest old files
  expected.emplace_back("agent.2024-05-01.log");
  expected.insert(expected.end(), others.begin(), others.end());
  expected.emplace_back("agent.dir.log");
  std::ranges::sort(expected);
  EXPECT_EQ(names_in(folder.path()), expected);

  // The new day's file makes one more old file go.
  clock.set(k20240502T000000);
  emit(*sink, Level::Info, "tests.new_day");
  sink->stop();
  // The file of 2024-05-01 is no longer the current one and now counts among the others: 13 old
  // files plus this one make 14, one more than may stay, so the oldest goes.
  std::erase(expected, old_names[7]);
  expected.emplace_back("agent.2024-05-02.log");
  std::ranges::sort(expected);
  EXPECT_EQ(names_in(folder.path()), expected);
  EXPECT_EQ(read_file(folder.path() / "notes.txt"), "keep\n");
}

TEST(FileSink, CreatesTheFolderAndItsMissingParentsForTheUserOnly) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20240501T120000);
  const fs::path logs = folder.path() / "Quorvane" / "logs";
  const std::shared_ptr<FileSink> sink = start_sink(logs, clock);
  ASSERT_TRUE(sink);
  // Both levels are checked, since a version that restricted only the last folder would leave the
  // parent open to other users.
  for (const fs::path& created : {folder.path() / "Quorvane", logs}) {
    struct stat info {};
    ASSERT_EQ(::stat(created.c_str(), &info), 0);
    // The mask removes the file type bits, which st_mode carries beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << created;
  }
  EXPECT_TRUE(fs::is_regular_file(logs / "agent.2024-05-01.log"));
}

TEST(FileSink, FailsWhenTheFolderOrTheFileCannotBeMade) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20240501T120000);
  // Two separate obstacles: a plain file where a parent folder is needed, and a folder that
  // already has the name of the day's log file. The second lets folder creation succeed, so that
  // only the opening of the file fails.
  std::ofstream(folder.path() / "plain-file") << "x";
  fs::create_directories(folder.path() / "logs" / "agent.2024-05-01.log");

  const std::expected<std::shared_ptr<FileSink>, Error> no_folder =
      FileSink::start({.folder = folder.path() / "plain-file" / "logs",
                       .user_folders = {},
                       .now_unix_ms = clock.function(),
                       .files = {}});
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().code, Code::CreateFolder);
  EXPECT_NE(no_folder.error().detail.find("Not a directory"), std::string::npos) << no_folder.error().detail;

  const std::expected<std::shared_ptr<FileSink>, Error> no_file = FileSink::start(
      {.folder = folder.path() / "logs", .user_folders = {}, .now_unix_ms = clock.function(), .files = {}});
  ASSERT_FALSE(no_file.has_value());
  EXPECT_EQ(no_file.error().code, Code::OpenFile);
  EXPECT_EQ(code_name(no_file.error().code), "LOG_OPEN_FILE");
}

// Files in memory whose first write holds the writer thread until the test lets it go.
class StallingFiles final : public LogFileOpener {
 public:
  // State common to the test and all files of the opener. The test waits on entered and later sets
  // release; the writer does the reverse.
  struct Shared {
    std::promise<void> entered;
    std::promise<void> release;
    // Initialized from release, so it must be declared after it.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> stalled{false};
    std::mutex mutex;
    std::string written;
  };

  explicit StallingFiles(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // The path is ignored: every file writes into the same string, whatever its name.
  std::expected<std::unique_ptr<LogFile>, Error> open_append(const fs::path&) override {
    return std::make_unique<File>(shared_);
  }

 private:
  class File final : public LogFile {
   public:
    explicit File(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void append(std::string_view bytes) override {
      // exchange lets exactly one append through to the stall. A second set_value on the same
      // promise would throw.
      if (!shared_->stalled.exchange(true)) {
        shared_->entered.set_value();
        shared_->released.wait();
      }
      // Locked only after the wait, so the mutex is not held during the stall.
      const std::lock_guard lock(shared_->mutex);
      shared_->written += bytes;
    }

   private:
    std::shared_ptr<Shared> shared_;
  };

  std::shared_ptr<Shared> shared_;
};

TEST(FileSink, AFullQueueDropsNewLinesWithoutHoldingTheCaller) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20240501T120000);
  auto shared = std::make_shared<StallingFiles::Shared>();
  const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock, std::make_shared<StallingFiles>(shared));
  ASSERT_TRUE(sink);

  emit(*sink, Level::Info, "tests.line", {{"i", 0}});
  shared->entered.get_future().wait();  // the writer holds line 0 and cannot write it

  constexpr std::size_t kOver = 5;
  std::future<void> filler = std::async(std::launch::async, [&] {
    for (std::size_t i = 1; i <= kLogQueueCapacity + kOver; ++i) emit(*sink, Level::Info, "tests.line", {{"i", i}});
  });
  // Bounded only so that a fault shows as a failure instead of a hang.
  const bool finished_while_stalled = filler.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  EXPECT_TRUE(finished_while_stalled) << "an emitter waited for the stalled writer";
  EXPECT_EQ(sink->dropped_lines(), kOver);
  // Must come before filler.get(): if an emitter did wait for the writer, only this release lets
  // it finish.
  shared->release.set_value();
  filler.get();
  sink->stop();

  // Read without the mutex, which relies on stop having ended all writes.
  const std::vector<std::string> lines = lines_of(shared->written);
  ASSERT_EQ(lines.size(), kLogQueueCapacity + 1);
  EXPECT_EQ(json::Value::parse(lines.front())["i"], 0);
  // The last line kept has the number of the capacity, which shows that the newest lines are
  // dropped and the queued ones survive.
  EXPECT_EQ(json::Value::parse(lines.back())["i"], kLogQueueCapacity);
  EXPECT_EQ(sink->dropped_lines(), kOver);
}

TEST(FileSink, LinesAfterStopAreDroppedAndCounted) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20240501T120000);
  const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock);
  ASSERT_TRUE(sink);
  emit(*sink, Level::Info, "tests.kept");
  sink->stop();
  emit(*sink, Level::Info, "tests.lost");
  // A second stop must do no harm: the line count and the drop count below stay at 1 each.
  sink->stop();
  EXPECT_EQ(lines_of(read_file(folder.path() / "agent.2024-05-01.log")).size(), 1u);
  EXPECT_EQ(sink->dropped_lines(), 1u);
}

std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  // On Linux this folder has one entry for each thread of the process, and its "comm" file holds
  // the thread's name followed by a newline, which is cut off for exact comparison.
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::string name = read_file(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

TEST(FileSink, ManyThreadsEmitValidLinesInTheirOwnOrderThroughTheNamedWriter) {
  TempFolder folder;
  ManualClock clock;
  clock.set(k20240501T120000);
  const std::shared_ptr<FileSink> sink = start_sink(folder.path(), clock);
  ASSERT_TRUE(sink);
  EXPECT_EQ(std::ranges::count(thread_names(), "tracing-appende"), 1);  // the OS keeps 15 bytes

  constexpr int kThreads = 8;
  constexpr int kLinesEach = 2000;
  {
    // The inner block ends by joining the threads, as std::jthread does on destruction. Every emit
    // is therefore over before stop, and no line is dropped for coming too late.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes t while earlier threads
      // are still running.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLinesEach; ++i) {
          emit(*sink, Level::Info, "tests.tick", {{"thread", t}, {"i", i}, {"path", "/tmp/x"}});
        }
      });
    }
  }
  sink->stop();

  std::map<int, int> next_of_thread;
  const std::vector<std::string> lines = lines_of(read_file(folder.path() / "agent.2024-05-01.log"));
  // 8 threads with 2000 lines each give 16000 lines; a single dropped or torn line would change
  // the count or fail to parse.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
  for (const std::string& line : lines) {
    const json::Value value = json::Value::parse(line);
    const int thread = value["thread"];
    // Lines of different threads may mix freely, but within one thread the numbers must rise by
    // one from 0. A thread's counter starts at 0 because the map creates missing entries with that
    // value.
    EXPECT_EQ(value["i"], next_of_thread[thread]++);
  }
  EXPECT_EQ(sink->dropped_lines(), 0u);
}

}  // namespace
}  // namespace file_sink_test
}  // namespace qv::log
