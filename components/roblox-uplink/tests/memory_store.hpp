// tests/memory_store.hpp - an outbox store over a real in-memory SQLite database, run in place.
//
// Each job runs at once on the caller's thread inside BEGIN and COMMIT, committed whatever the job
// did, as the agent's writer does; `gone` makes every run fail as a writer that has ended does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qv/db/connection.hpp"
#include "qv/roblox_uplink/outbox.hpp"
#include "qv/roblox_uplink/store.hpp"

namespace qv::roblox_uplink::testing {

class MemoryStore final : public UplinkStore {
 public:
  MemoryStore() : connection_(open()) { EXPECT_TRUE(create_outbox_schema(connection_).has_value()); }

  boost::asio::awaitable<std::expected<void, UplinkError>> run(StoreJob job) override {
    ++runs;
    if (gone) co_return std::unexpected(UplinkError{Code::StoreUnavailable, std::string(kWriterGoneText)});
    EXPECT_TRUE(connection_.execute_script("BEGIN").has_value());
    job(connection_);
    EXPECT_TRUE(connection_.execute_script("COMMIT").has_value());
    co_return std::expected<void, UplinkError>();
  }

  db::Connection& connection() { return connection_; }

  // One integer from a query of the test's own.
  std::int64_t count(std::string_view sql) {
    auto statement = connection_.prepare(sql);
    EXPECT_TRUE(statement.has_value());
    EXPECT_TRUE(statement->step().value_or(false));
    return statement->column_int64(0);
  }

  // The event ids queued for a game, in delivery order.
  std::vector<std::string> queued(std::string_view game_id) {
    auto statement = connection_.prepare("SELECT event_id FROM roblox_outbox WHERE game_id = ?1 ORDER BY seq");
    EXPECT_TRUE(statement.has_value());
    EXPECT_TRUE(statement->bind_all(game_id).has_value());
    std::vector<std::string> ids;
    while (statement->step().value_or(false)) ids.push_back(statement->column_text(0));
    return ids;
  }

  void put(std::string_view game_id, std::string_view live_id, std::string_view event_id, std::string event_json) {
    const OutboxRow row{0, std::string(game_id), std::string(live_id), std::string(event_id), std::move(event_json), 1};
    ASSERT_TRUE(insert_outbox_rows(connection_, std::span(&row, 1)).has_value());
  }

  bool gone = false;
  int runs = 0;

 private:
  static db::Connection open() {
    auto connection = db::Connection::open(":memory:", db::OpenMode::ReadWriteCreate);
    EXPECT_TRUE(connection.has_value());
    return std::move(*connection);
  }

  db::Connection connection_;
};

}  // namespace qv::roblox_uplink::testing
