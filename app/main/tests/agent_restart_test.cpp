// Tests of the restart an update asks for, on the headless shell with the real database: the
// writes still queued when the restart is asked for are in the main file, with an empty log,
// before the new program starts; a failing checkpoint or exec is logged and the restart goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "main/agent.hpp"
#include "main/agent_restart.hpp"
#include "qv/db/connection.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/shell/headless_shell.hpp"
#include "qv/testing/installed_prefix.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::main {
namespace agent_restart_test {
namespace {

namespace fs = std::filesystem;

// Checks the handover to another program when an update asks for a restart. The exec step is
// replaced by a function that records an ExecCall and returns an error, so the test process
// survives and both attempts, the new program and then the running one, can be examined. Each
// record is made at the moment of the call, when the state on disk matters. The first test takes a
// whole agent through setup, run, shutdown and finish_restart; the second calls restart_into
// directly on a prepared folder tree.
struct ExecCall {
  fs::path program;
  std::vector<std::string> arguments;
  std::int64_t rows = -1;                 // the probe rows a fresh connection finds at the exec
  std::uintmax_t log_bytes = 0;           // the write-ahead log's size at the exec
};

// Counts through a connection of its own, so it sees committed rows only. Every failure, a missing
// table included, gives -1, which no real count can equal.
std::int64_t probe_rows(const fs::path& database) {
  auto connection = db::open_read_connection(database);
  if (!connection) return -1;
  auto statement = connection->prepare("SELECT count(*) FROM restart_probe");
  if (!statement || !statement->step()) return -1;
  return statement->column_int64(0);
}

TEST(AgentRestart, WritesQueuedWhenTheRestartIsAskedForAreInTheMainFileBeforeTheNewProgramStarts) {
  qv::testing::TempFolder home("qv-agent-restart-");
  const std::vector<std::string> args = {"quorvane-agent", "--minimized"};
  qv::shell::ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.restart-test", "0.1.44153"};
  config.single_instance = false;
  config.args = args;
  qv::shell::HeadlessShell shell(config);

  // The exec function holds references to database and execs, so both are declared before the
  // agent and outlive it. The path is filled in after setup, long before the first exec.
  fs::path database;
  std::vector<ExecCall> execs;
  AgentOptions options;
  options.version = "0.1.44153";
  options.api_base_url = "http://127.0.0.1:9";
  options.root = home.path();
  options.executable = "/usr/bin/quorvane-agent";
  options.arguments = args;
  options.launch = shell::parse_launch_options(args);
  options.runtime = async::RuntimeOptions{2, 2};
  options.file_logging = false;
  options.exec_program = [&](const fs::path& program, const std::vector<std::string>& arguments) {
    std::error_code ignored;
    // SQLite names the log after the database with "-wal" added. The size is read before
    // probe_rows opens a connection, which could itself create or change that file. A missing log
    // sets the error code and counts as 0 bytes.
    const std::uintmax_t wal = fs::file_size(fs::path(database.string() + "-wal"), ignored);
    execs.push_back({program, arguments, probe_rows(database), ignored ? 0 : wal});
    // A real exec returns only when it fails, so this function always hands back an error.
    return qv::shell::Error{qv::shell::Code::Io, "execv: prueba"};
  };
  Agent agent(shell, std::move(options));
  agent.install({});

  constexpr int kQueued = 300;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  const auto code = shell.run([&]() -> std::expected<void, std::string> {
    if (auto done = agent.setup(); !done) return done;
    const db::Database& db = agent.state()->db;
    database = db.path();
    // The writer is held on the first job, so the others are still queued when the loop ends.
    EXPECT_TRUE(db.write_detached("probe.table", [opened](db::Connection& c) -> std::expected<void, db::Error> {
      opened.wait();
      auto made = c.execute("CREATE TABLE restart_probe (n INTEGER NOT NULL)");
      if (!made) return std::unexpected(made.error());
      return {};
    }));
    for (int n = 0; n < kQueued; ++n) {
      // n is captured by value because the job runs after the loop has moved on.
      EXPECT_TRUE(db.write_detached("probe.row", [n](db::Connection& c) -> std::expected<void, db::Error> {
        auto added = c.execute("INSERT INTO restart_probe (n) VALUES (?1)", n);
        if (!added) return std::unexpected(added.error());
        return {};
      }));
    }
    // Asked for after the last write is queued, so all the inserts are ahead of the restart.
    agent.restart().request_restart("/opt/quorvane/lib/quorvane/versions/0.1.44154/bin/quorvane-agent");
    return {};
  });
  ASSERT_TRUE(code) << code.error().message();
  EXPECT_EQ(*code, qv::shell::kRestartExitCode);
  // Opened after the loop has returned, so the 300 inserts are still behind the table's creation
  // when shutdown begins. Without it the first job would wait forever.
  gate.set_value();
  agent.shutdown();
  EXPECT_EQ(agent.finish_restart(), 1) << "both programs failed to start";

  ASSERT_EQ(execs.size(), 2u);
  EXPECT_EQ(execs[0].program, "/opt/quorvane/lib/quorvane/versions/0.1.44154/bin/quorvane-agent");
  EXPECT_EQ(execs[0].arguments, args);
  // Both checks are needed: a fresh connection also counts rows that are still in the log, so 300
  // rows prove the main file holds them only together with an empty log.
  EXPECT_EQ(execs[0].rows, kQueued);
  EXPECT_EQ(execs[0].log_bytes, 0u);
  // The fallback is options.executable, started with the same arguments.
  EXPECT_EQ(execs[1].program, "/usr/bin/quorvane-agent");
  EXPECT_EQ(execs[1].arguments, args);
}

TEST(AgentRestart, AFailedCheckpointIsLoggedAndAFailedExecPutsTheRunningVersionBackAndStartsIt) {
  qv::testing::TempFolder home("qv-agent-restart-");
  const fs::path running = qv::testing::lay_out_prefix(home / "prefix", "0.1.44153", "#!/bin/sh\n");
  const fs::path root = home / "prefix" / "lib" / "quorvane";
  fs::create_directories(root / "versions" / "0.1.44154" / "bin");
  // The old link has to go first, since create_symlink fails on a name that exists. current then
  // names 0.1.44154 while 0.1.44153 is running, so a move back is visible.
  fs::remove(root / "current");
  fs::create_symlink("versions/0.1.44154", root / "current");  // as the install left it
  std::vector<ExecCall> execs;
  std::optional<log::LogGuard> no_log_file;
  log::ScopedCapture logs;

  // The folder "missing" does not exist and SQLite creates no folders, so the checkpoint cannot
  // open its database.
  const int status = restart_into(root / "versions" / "0.1.44154" / "bin" / "quorvane-agent",
                                  RestartInputs{home / "missing" / "agent.db", running, {"quorvane-agent"},
                                                home / "logs", &no_log_file,
                                                [&](const fs::path& program, const std::vector<std::string>& arguments) {
                                                  execs.push_back({program, arguments});
                                                  return qv::shell::Error{qv::shell::Code::Io, "execv: prueba"};
                                                }});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(logs.count("update.wal_checkpoint_failed"), 1u);
  // Two programs fail to start, yet one such event is expected.
  EXPECT_EQ(logs.count("update.plugin_error"), 1u);
  // read_symlink returns the link's own text, so the restored target has to be relative, just as
  // the install wrote it.
  EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.1.44153");
  ASSERT_EQ(execs.size(), 2u);
  EXPECT_EQ(execs[0].program, root / "versions" / "0.1.44154" / "bin" / "quorvane-agent");
  EXPECT_EQ(execs[1].program, running);
  EXPECT_EQ(execs[1].arguments, std::vector<std::string>{"quorvane-agent"});
}

}  // namespace
}  // namespace agent_restart_test
}  // namespace qv::app::main
