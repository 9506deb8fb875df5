// tests/registry_fixture.hpp - a live registry on a real database, with its reports captured.
//
// Reports go to a client handle whose queue the test reads; rows are read back from SQLite after
// the writer has run every queued job. Ids print as short names (L1, G1, S1...) in the order they
// are first seen, so expectations read like the story they tell.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/services/live_registry.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/db/open.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::control::testing {

inline constexpr std::int64_t kT0 = 1'767'225'600'000;  // 2026-01-01T00:00:00.000Z

inline Uuid id(std::uint8_t kind, std::uint8_t n) {
  Uuid::Bytes bytes{};
  bytes[0] = 0x01;
  bytes[6] = 0x70;
  bytes[8] = 0x80;
  bytes[14] = kind;
  bytes[15] = n;
  return Uuid(bytes);
}
inline Uuid live(std::uint8_t n) { return id(0xAA, n); }
inline Uuid game(std::uint8_t n) { return id(0x6A, n); }

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override { open_store("agent.db"); }

  // A fresh store and registry on the file `file_name`, forgetting the names given so far.
  void open_store(const std::string& file_name) {
    registry_.reset();
    database_.reset();
    names_.clear();
    sessions_named_ = 0;
    auto opened = db::open_database(folder_.path() / file_name, runtime_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    database_.emplace(std::move(*opened));
    auto [tx, rx] = async::unbounded<control_channel::ClientCommand>();
    reports_.emplace(std::move(rx));
    auto [status_tx, status_rx] = async::watch<control_channel::ConnectionStatus>({});
    status_tx_.emplace(std::move(status_tx));
    outbox_->set_client(control_channel::ClientHandle(std::move(tx), std::move(status_rx), clock_));
    registry_ = std::make_shared<LiveRegistry>(*database_, outbox_, clock_);
    for (std::uint8_t n = 1; n < 10; ++n) {
      names_[live(n)] = std::string("L").append(std::to_string(n));
      names_[game(n)] = std::string("G").append(std::to_string(n));
    }
  }

  [[nodiscard]] std::string name(const Uuid& uuid) {
    auto [it, added] = names_.try_emplace(uuid, std::string("S").append(std::to_string(sessions_named_ + 1)));
    if (added) ++sessions_named_;
    return it->second;
  }

  [[nodiscard]] std::string describe(const control_channel::OutboundMessage& message) {
    using namespace control_channel;
    if (const auto* m = std::get_if<LiveStarted>(&message)) return "live.started " + name(m->live_id);
    if (const auto* m = std::get_if<LiveEnded>(&message)) {
      return "live.ended " + name(m->live_id) + " " + m->reason + " " + m->ended_at;
    }
    if (const auto* m = std::get_if<GameSessionStarted>(&message)) {
      return "game.session.started " + name(m->game_session_id) + " " + name(m->game_id) + " " + m->platform;
    }
    if (const auto* m = std::get_if<GameSessionEnded>(&message)) {
      return "game.session.ended " + name(m->game_session_id) + " " + m->ended_at;
    }
    return std::string(kind(message));
  }

  // The reports sent since the last call.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    while (auto command = reports_->try_recv()) {
      if (auto* message = std::get_if<control_channel::OutboundMessage>(&*command)) out.push_back(describe(*message));
    }
    return out;
  }

  // Waits until the writer has run every job queued so far.
  void flush() {
    auto done = async::block_on(runtime_, database_->write([](db::Connection&) -> std::expected<int, db::Error> {
      return 0;
    }));
    ASSERT_TRUE(done.has_value());
  }

  // Every row of `sql` as its columns joined by spaces (NULL as "-"), with ids as short names.
  std::vector<std::string> rows(const std::string& sql) {
    flush();
    auto connection = db::open_read_connection(database_->path());
    EXPECT_TRUE(connection.has_value());
    std::vector<std::string> out;
    auto statement = connection->prepare(sql);
    EXPECT_TRUE(statement.has_value()) << statement.error().message();
    for (auto row = statement->step(); row && *row; row = statement->step()) {
      std::string line;
      for (int c = 0; c < statement->column_count(); ++c) {
        if (c > 0) line += ' ';
        auto value = statement->column_optional_text(c);
        if (!value) {
          line += '-';
          continue;
        }
        auto uuid = Uuid::parse_canonical(*value);
        line += uuid ? name(*uuid) : *value;
      }
      out.push_back(std::move(line));
    }
    return out;
  }

  void execute(const std::string& sql) {
    auto done = async::block_on(runtime_, database_->write([sql](db::Connection& c) { return c.execute(sql); }));
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }

  ::qv::testing::TempFolder folder_{"qv-control-test-"};
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
  std::optional<db::Database> database_;
  async::VirtualClock clock_{kT0, 0};
  std::shared_ptr<control_channel::Outbox> outbox_ = std::make_shared<control_channel::Outbox>();
  std::optional<async::QueueReceiver<control_channel::ClientCommand>> reports_;
  std::optional<async::WatchSender<control_channel::ConnectionStatus>> status_tx_;
  std::shared_ptr<LiveRegistry> registry_;
  log::ScopedCapture logs_;
  std::map<Uuid, std::string> names_;
  int sessions_named_ = 0;
};

}  // namespace qv::app::control::testing
