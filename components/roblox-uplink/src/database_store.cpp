// roblox_uplink/src/database_store.cpp - outbox jobs as writes of the agent's database.
#include "qv/roblox_uplink/database_store.hpp"

#include <utility>

#include "qv/db/connection.hpp"
#include "qv/roblox_uplink/outbox.hpp"

namespace qv::roblox_uplink {
namespace {

std::string writer_failure_text(const db::Error& error) {
  switch (error.code) {
    case db::Code::WriterGone:
      return std::string(kWriterGoneText);
    case db::Code::WriterNoAnswer:
      return std::string(kWriterNoAnswerText);
    default:
      return error.message();
  }
}

class DatabaseStore final : public UplinkStore {
 public:
  explicit DatabaseStore(db::Database database) : database_(std::move(database)) {}

  boost::asio::awaitable<std::expected<void, UplinkError>> run(StoreJob job) override {
    // The job's own outcome goes out on its reply; the writer always sees success, so the
    // statements that ran before a failing one are committed.
    auto op = [job = std::move(job)](db::Connection& connection) mutable -> std::expected<void, db::Error> {
      job(connection);
      return {};
    };
    auto writing = database_.write(std::move(op));
    auto written = co_await std::move(writing);
    if (!written) co_return std::unexpected(UplinkError{Code::StoreUnavailable, writer_failure_text(written.error())});
    co_return std::expected<void, UplinkError>();
  }

  boost::asio::awaitable<std::expected<void, UplinkError>> queue(StoreJob job, std::function<void()> committed) override {
    auto op = [job = std::move(job)](db::Connection& connection) mutable -> std::expected<void, db::Error> {
      job(connection);
      return {};
    };
    auto done = [committed = std::move(committed)](bool kept) {
      if (kept && committed) committed();
    };
    auto queueing = database_.write_critical("roblox_uplink.queue", std::move(op), std::move(done));
    const bool queued = co_await std::move(queueing);
    if (!queued) co_return std::unexpected(UplinkError{Code::StoreUnavailable, std::string(kWriterGoneText)});
    co_return std::expected<void, UplinkError>();
  }

 private:
  db::Database database_;
};

}  // namespace

std::shared_ptr<UplinkStore> make_database_store(db::Database database) {
  return std::make_shared<DatabaseStore>(std::move(database));
}

boost::asio::awaitable<std::expected<void, std::string>> create_outbox_schema(db::Database database) {
  // Shared with the job, which runs even when this task is cancelled while it waits.
  auto failed = std::make_shared<std::optional<UplinkError>>();
  auto op = [failed](db::Connection& connection) -> std::expected<void, db::Error> {
    auto made = create_outbox_schema(connection);
    if (made) return {};
    *failed = made.error();
    return std::unexpected(db::Error{db::Code::Storage, made.error().message()});
  };
  auto writing = database.write(std::move(op));
  auto written = co_await std::move(writing);
  if (*failed) co_return std::unexpected((*failed)->message());
  if (!written) co_return std::unexpected(writer_failure_text(written.error()));
  co_return std::expected<void, std::string>();
}

}  // namespace qv::roblox_uplink
