// tests/fixture.hpp - a settings service over a real database in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "problems/problem_center.hpp"
#include "qv/db/connection.hpp"
#include "settings/settings_repository.hpp"
#include "settings/settings_service.hpp"
#include "support.hpp"

namespace qv::app::settings::testing {

// Wires a SettingsService to a real database, a real problem center and recording fakes, all
// sharing one clock that tests move by hand. SetUp must open the database before it builds the
// service, because the repository takes a copy of the handle. Tests act through the service or a
// fresh repository, then look at the table, the problems and the sink directly. The helpers that
// touch the table block the test thread until the runtime has finished the job.
class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_database(folder_.path() / "agent.db", runtime_);
    // A fatal assertion leaves SetUp at once, so the optional database is not dereferenced when
    // opening failed.
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    problems_ = std::make_shared<problems::ProblemCenter>(sink_, [this] { return now_ms_.load(); });
    service_.emplace(SettingsServices{
        .repository = repository(),
        .autostart = autostart_,
        .problems = problems_,
        .events = sink_,
        .listener = listener_,
    });
  }

  SettingsRepository repository() {
    // The clock is passed as a lambda and not as a number, so a later `now_ms_ += 1000` shows in
    // the next write of a repository that already exists.
    return SettingsRepository(*database_, [this] { return now_ms_.load(); });
  }

  // Writes `text` as the stored value of `key`, bypassing the repository.
  void store_raw(const std::string& key, const std::string& text) {
    auto written = block_on(runtime_, database_->write([key, text](db::Connection& c) {
      // The write time is always 1, far from the fixture's clock, so a test can tell whether the
      // repository has since rewritten the row.
      return c.execute("INSERT OR REPLACE INTO settings (key, value, updated_at_ms) VALUES (?1, ?2, 1)", key, text);
    }));
    ASSERT_TRUE(written.has_value()) << written.error().message();
  }

  // The stored text and write time of `key`, if there is a row.
  std::optional<std::pair<std::string, std::int64_t>> row(const std::string& key) {
    auto read = block_on(runtime_, database_->read([key](db::Connection& c)
                                                     -> std::expected<std::optional<std::pair<std::string, std::int64_t>>,
                                                                      db::Error> {
      auto statement = c.prepare("SELECT value, updated_at_ms FROM settings WHERE key = ?1");
      if (!statement) {
        return std::unexpected(statement.error());
      }
      auto bound = statement->bind_text(1, key);
      if (!bound) {
        return std::unexpected(bound.error());
      }
      auto step = statement->step();
      if (!step) {
        return std::unexpected(step.error());
      }
      if (!*step) {
        return std::nullopt;
      }
      return std::make_pair(statement->column_text(0), statement->column_int64(1));
    }));
    // An EXPECT is used because fatal assertions need a function returning void. A failed read is
    // recorded here and then answered as if there were no row.
    EXPECT_TRUE(read.has_value());
    return read.value_or(std::nullopt);
  }

  [[nodiscard]] bool port_problem_raised() const {
    for (const auto& problem : problems_->snapshot()) {
      if (problem.kind == problems::ProblemKind::LocalPortInUse) {
        return true;
      }
    }
    return false;
  }

  // Gives the detail of the first matching problem, which for this kind is the port as text; empty
  // when none is raised.
  [[nodiscard]] std::optional<std::string> port_problem_detail() const {
    for (const auto& problem : problems_->snapshot()) {
      if (problem.kind == problems::ProblemKind::LocalPortInUse) {
        return problem.detail;
      }
    }
    return std::nullopt;
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the runtime and
  // the database whose file it holds.
  TempFolder folder_;
  async::Runtime runtime_{async::RuntimeOptions{.worker_threads = 2, .blocking_threads = 2}};
  // Optional because the handle exists only once SetUp has opened it.
  std::optional<db::Database> database_;
  // Atomic because the clock lambdas may read it on a runtime thread while the test thread owns
  // the changes.
  std::atomic<std::int64_t> now_ms_{1'700'000'000'000};
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<FakeAutostart> autostart_ = std::make_shared<FakeAutostart>();
  std::shared_ptr<FakePortListener> listener_ = std::make_shared<FakePortListener>();
  std::shared_ptr<problems::ProblemCenter> problems_;
  std::optional<SettingsService> service_;
};

}  // namespace qv::app::settings::testing
