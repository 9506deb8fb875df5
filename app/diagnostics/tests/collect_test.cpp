// Tests of a whole export: the agent's state and store into an archive, and the command around it.
#include "diagnostics/collect.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "diagnostics/bundle.hpp"
#include "diagnostics/commands/export.hpp"
#include "diagnostics/fake/fake_shell_ports.hpp"
#include "diagnostics/fake/fake_system_probe.hpp"
#include "fake_sources.hpp"
#include "problems/problem_center.hpp"
#include "qv/async/thread.hpp"
#include "qv/db/open.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/log/capture_sink.hpp"
#include "support.hpp"

namespace qv::app::diagnostics {
namespace collect_test {
namespace {

using testing::ArchiveEntry;

// Runs whole exports against a real database, a real problem centre and fake sources, then opens
// the archive or inspects the captured log. The fixture owns these objects and hands them out as
// one context; a test sets the fakes' answers, drives the coroutine to its end with `block_on` and
// looks at the outcome. The same collection is exercised through three callers: directly, through
// the command-line flag's export and its logging task, and through the UI command that also
// reveals the file. Thread names are recorded on the way to show where the blocking work ran.
constexpr std::int64_t kNowMs = 1714817700123;

// The problem centre needs a sink for its events; these tests look at the archive, so the events
// are dropped.
class NullSink final : public platform::UiEventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

// The agent's store, problem centre and sources around one application folder.
class ExportFixture : public ::testing::Test {
 protected:
  // Failures throw because gtest's ASSERT macros cannot be used in a constructor; the exception
  // keeps the test body from running on a half-built fixture.
  ExportFixture() {
    auto opened = db::open_database(app_.path() / "data" / "agent.db", runtime_);
    if (!opened) throw std::runtime_error(opened.error().message());
    database_.emplace(std::move(*opened));
    // This row is what db.json later counts as one in `settings`, while the other two tables stay
    // at zero.
    const auto inserted = async::block_on(runtime_, database_->write([](db::Connection& connection) {
      return connection.execute("INSERT INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, ?3)",
                                std::string("local_api_port"), std::string("17321"), std::int64_t{1});
    }));
    if (!inserted) throw std::runtime_error(inserted.error().message());
    problems_.raise(problems::ProblemKind::ChromeNotFound);
  }
  // Runs before any member is destroyed, so the database is closed while the runtime it was opened
  // with still exists.
  ~ExportFixture() override { database_->close(); }

  DiagnosticsContext context() {
    // The clock captures `this`, so the context must not outlive the fixture. It notes the calling
    // thread under the lock because it runs on the blocking pool while the test thread may read
    // the list.
    return DiagnosticsContext{runtime_, probe_, sources_, problems_, *database_, app_.path(), "0.1.44153", [this] {
                                const std::lock_guard lock(mutex_);
                                clock_threads_.push_back(async::current_thread_name());
                                return kNowMs;
                              }};
  }

  std::vector<std::string> clock_threads() {
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    const std::lock_guard lock(mutex_);
    return clock_threads_;
  }

  static std::string entry(const std::vector<ArchiveEntry>& entries, const std::string& name) {
    for (const ArchiveEntry& e : entries) {
      if (e.name == name) return e.content;
    }
    // A missing entry reads as empty text, so a following search for a key finds nothing and the
    // check fails there.
    return {};
  }

  testing::TempDir app_;
  testing::TempDir downloads_root_;
  // Declared before the database because members are destroyed in reverse order, and the database
  // uses the runtime.
  async::Runtime runtime_;
  std::optional<db::Database> database_;
  FakeSystemProbe probe_;
  testing::FakeStateSources sources_;
  // Raised problems get the fixed time 42 from this clock.
  problems::ProblemCenter problems_{std::make_shared<NullSink>(), [] { return std::int64_t{42}; }};
  std::mutex mutex_;  // guards clock_threads_, appended from the blocking pool
  std::vector<std::string> clock_threads_;
};

TEST_F(ExportFixture, CollectsEveryDocumentAndDoesItsBlockingWorkOnThePool) {
  testing::write_file(app_.path() / "logs" / "agent.2024-05-04.log", "{\"msg\":\"started\"}\n");
  // Session, refresh expiry and connectivity are separate answers; session.json below combines the
  // first two.
  sources_.session_answer = {SessionState::Authenticated, {"u-7", "bea@example.com", {"streamer"}, false, 99}};
  sources_.refresh_answer = std::optional<std::int64_t>{123456};
  sources_.connectivity_answer = {{{"state", "online"}, {"since_ms", 5}}, std::nullopt};
  log::ScopedCapture capture;
  const DiagnosticsContext ctx = context();
  // The "out" folder does not exist yet; the export creates it.
  const auto result = async::block_on(runtime_, collect_diagnostics(ctx, downloads_root_.path() / "out"));
  ASSERT_TRUE(result.has_value()) << result.error().display();

  const std::vector<ArchiveEntry> entries = testing::read_archive(result->path);
  EXPECT_EQ(testing::entry_names(entries),
            (std::vector<std::string>{"manifest.json", "system.json", "settings.json", "session.json",
                                      "connectivity.json", "problems.json", "db.json", "logs/agent.2024-05-04.log"}));
  EXPECT_TRUE(testing::unzip_accepts(result->path));
  EXPECT_EQ(entry(entries, "settings.json"),
            "{\n  \"local_api_port\": 17321,\n  \"autostart\": true,\n  \"ui_language\": \"en\",\n"
            "  \"ui_theme\": \"light\"\n}");
  EXPECT_NE(entry(entries, "session.json").find("\"email_masked\": \"b***@example.com\""), std::string::npos);
  EXPECT_NE(entry(entries, "session.json").find("\"refresh_expires_at_ms\": 123456"), std::string::npos);
  EXPECT_NE(entry(entries, "problems.json").find("\"kind\": \"chrome_not_found\""), std::string::npos);
  EXPECT_NE(entry(entries, "system.json").find("\"os_name\": \"Debian GNU/Linux\""), std::string::npos);

  auto db = json::read_text<json::Value>(entry(entries, "db.json"));
  ASSERT_TRUE(db.has_value());
  EXPECT_EQ((*db)["journal_mode"], "wal");
  EXPECT_EQ((*db)["rows"], (json::Value{{"session", 0}, {"settings", 1}, {"user_preferences", 0}}));
  // Size and schema version change with the database's migrations, so these checks set lower
  // bounds instead of exact values.
  EXPECT_GT((*db)["size_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_GE((*db)["user_version"].get<std::int64_t>(), 1);

  for (const std::string& name : probe_.call_threads()) EXPECT_EQ(name, "rt-blocking");
  // The loop above would also pass on an empty list. Four calls are expected, one for each fact:
  // os-release, kernel, web engine and Chrome.
  EXPECT_EQ(probe_.call_threads().size(), 4u);
  // One element also means the clock is read once per export, so the file name and the manifest
  // share one instant.
  EXPECT_EQ(clock_threads(), std::vector<std::string>{"rt-blocking"});
  const auto exported = capture.sink().events_with_key("diagnostics.exported");
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].field("size_bytes"), log::FieldValue(result->size_bytes));
}

TEST_F(ExportFixture, AFailingSourceFailsTheExportAndTheFlagReportsIt) {
  // An unreadable port ends the export, unlike an unknown autostart state, which the next test
  // covers.
  sources_.port_answer = std::unexpected(platform::PlatformError::storage("disco lleno"));
  log::ScopedCapture capture;
  const DiagnosticsContext ctx = context();
  const auto outcome = async::block_on(runtime_, export_diagnostics_for_flag(ctx, downloads_root_.path() / "out"));
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), platform::PlatformError::storage("disco lleno"));
  EXPECT_EQ(export_exit_status(outcome), 1);
  const auto failed = capture.sink().events_with_key("diagnostics.export_failed");
  ASSERT_EQ(failed.size(), 1u);
  // The log holds the error's display text, which puts the storage prefix before the message given
  // above.
  EXPECT_EQ(failed[0].text("error"), "almacenamiento local: disco lleno");
  // No output folder is left, since the state is collected before anything is written.
  EXPECT_FALSE(std::filesystem::exists(downloads_root_.path() / "out"));
}

TEST_F(ExportFixture, TheFlagExportSucceedsWithExitStatusZeroAndTheTaskOnlyLogs) {
  // A desktop that cannot tell the autostart state is no reason to fail; settings.json then says
  // false.
  sources_.autostart_answer = std::unexpected(platform::PlatformError::io("sin escritorio"));
  const DiagnosticsContext ctx = context();
  const auto outcome = async::block_on(runtime_, export_diagnostics_for_flag(ctx, downloads_root_.path() / "out"));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(export_exit_status(outcome), 0);
  EXPECT_NE(entry(testing::read_archive(outcome->path), "settings.json").find("\"autostart\": false"),
            std::string::npos);

  // The context made earlier refers to `sources_`, so this change reaches the next export through
  // the same `ctx`.
  sources_.preferences_answer = std::unexpected(platform::PlatformError::storage("roto"));
  log::ScopedCapture capture;
  // The task yields no value, so it is wrapped in a coroutine that returns one for `block_on`. The
  // captures live in the temporary lambda, which lasts until the full expression ends, and
  // `block_on` has finished by then.
  async::block_on(runtime_, [&]() -> boost::asio::awaitable<int> {
    co_await export_diagnostics_task(ctx, downloads_root_.path() / "out");
    co_return 0;
  }());
  // The task hands nothing back, so the log is where its failure shows.
  EXPECT_EQ(capture.count("diagnostics.export_failed"), 1u);
}

TEST_F(ExportFixture, ExportCommandCreatesDownloadsAndRevealsTheArchive) {
  FakeDownloadsFolder downloads;
  // Neither "home" nor "Downloads" exists beforehand, so the command has to create both levels.
  downloads.folder = downloads_root_.path() / "home" / "Downloads";
  FakeFileOpener opener;
  const DiagnosticsContext ctx = context();
  const auto answer = async::block_on(runtime_, diagnostics_export(ctx, downloads, opener));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->file_name, bundle_stem(kNowMs) + ".zip");
  const std::filesystem::path archive = *downloads.folder / answer->file_name;
  EXPECT_EQ(answer->size_bytes, std::filesystem::file_size(archive));
  EXPECT_EQ(opener.revealed, std::vector<std::filesystem::path>{archive});
  // The exact text shows that the UI receives the name and size but not the folder.
  EXPECT_EQ(json::to_text(json::write(*answer)),
            "{\"file_name\":\"" + answer->file_name + "\",\"size_bytes\":" + std::to_string(answer->size_bytes) + "}");
}

TEST_F(ExportFixture, ExportCommandSucceedsWhenTheFileCannotBeShown) {
  FakeDownloadsFolder downloads;
  downloads.folder = downloads_root_.path();
  FakeFileOpener opener;
  // Revealing comes after the archive is complete, so its failure is logged as a warning and the
  // answer stays a success.
  opener.failure = "no file manager";
  log::ScopedCapture capture;
  const DiagnosticsContext ctx = context();
  const auto answer = async::block_on(runtime_, diagnostics_export(ctx, downloads, opener));
  ASSERT_TRUE(answer.has_value());
  const auto warned = capture.sink().events_with_key("diagnostics.reveal_failed");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].text("error"), "no file manager");
}

TEST_F(ExportFixture, ExportCommandFailuresAnswerCommonInternal) {
  // No folder is set, which stands for a user whose Downloads folder cannot be found.
  FakeDownloadsFolder nowhere;
  FakeFileOpener opener;
  log::ScopedCapture capture;
  const DiagnosticsContext ctx = context();
  const auto no_home = async::block_on(runtime_, diagnostics_export(ctx, nowhere, opener));
  ASSERT_FALSE(no_home.has_value());
  EXPECT_EQ(no_home.error(), platform::CommandError::from_code("COMMON_INTERNAL"));

  FakeDownloadsFolder downloads;
  downloads.folder = downloads_root_.path();
  // This failure comes from deep in the collection, yet the UI sees the same code as above; the
  // cause goes to the log.
  sources_.refresh_answer = std::unexpected(platform::PlatformError::storage("tabla session ilegible"));
  const auto failed = async::block_on(runtime_, diagnostics_export(ctx, downloads, opener));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), platform::CommandError::from_code("COMMON_INTERNAL"));
  // The capture started before the first call, so it holds one event for each of the two failures.
  EXPECT_EQ(capture.count("ipc.internal_error"), 2u);
  EXPECT_TRUE(opener.revealed.empty());
}

}  // namespace
}  // namespace collect_test
}  // namespace qv::app::diagnostics
