// roblox_uplink/src/batch.cpp - reading a batch from the outbox and writing its body.
#include "qv/roblox_uplink/batch.hpp"

#include <utility>

#include "qv/db/connection.hpp"
#include "qv/log/log.hpp"
#include "qv/roblox_uplink/outbox.hpp"
#include "qv/roblox_uplink/store.hpp"
#include "sqlite_error.hpp"

namespace qv::roblox_uplink {
namespace {

constexpr log::Target kLog{"roblox_uplink"};
constexpr std::size_t kBodyStartCapacity = 4096;
constexpr std::string_view kReadBatch =
    "SELECT seq, game_id, live_id, event_id, event_json, enqueued_at_ms FROM roblox_outbox "
    "WHERE game_id = ?1 AND live_id = ?2 ORDER BY seq LIMIT ?3";

std::expected<std::vector<OutboxRow>, UplinkError> read_rows(db::Connection& connection, std::string_view game_id,
                                                             std::string_view live_id) {
  auto statement = connection.prepare(kReadBatch);
  if (!statement) return std::unexpected(sqlite_error(statement.error()));
  if (auto bound = statement->bind_all(game_id, live_id, static_cast<std::int64_t>(kBatchMaxEvents)); !bound) {
    return std::unexpected(sqlite_error(bound.error()));
  }
  std::vector<OutboxRow> rows;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(sqlite_error(row.error()));
    if (!*row) break;
    rows.push_back(OutboxRow{statement->column_int64(0), statement->column_text(1), statement->column_text(2),
                             statement->column_text(3), statement->column_text(4), statement->column_int64(5)});
  }
  return rows;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(kHex[static_cast<unsigned char>(c) >> 4U]);
          out.push_back(kHex[static_cast<unsigned char>(c) & 0xFU]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::expected<OutboxBatch, UplinkError> build_batch(db::Connection& connection, std::string_view game_id,
                                                    std::string_view live_id) {
  auto rows = read_rows(connection, game_id, live_id);
  if (!rows) return std::unexpected(std::move(rows.error()));
  OutboxBatch batch;
  batch.body.reserve(kBodyStartCapacity);
  batch.body += "{\"game_id\":";
  append_json_string(batch.body, game_id);
  batch.body += ",\"live_id\":";
  append_json_string(batch.body, live_id);
  batch.body += ",\"events\":[";
  for (OutboxRow& row : *rows) {
    if (row.event_json.size() > kEventMaxBytes) {
      kLog.warn("roblox_uplink.event_too_large",
                {{"game_id", game_id}, {"event_id", row.event_id}, {"bytes", row.event_json.size()}});
      batch.dropped_ids.push_back(std::move(row.event_id));
      continue;
    }
    if (batch.event_ids.size() == kBatchMaxEvents) break;
    const std::size_t comma = batch.event_ids.empty() ? 0 : 1;
    // With its comma and the closing "]}" the body must stay within the limit.
    if (batch.body.size() + comma + row.event_json.size() + 2 > kBodyMaxBytes) break;
    if (comma != 0) batch.body.push_back(',');
    batch.body += row.event_json;
    batch.event_ids.push_back(std::move(row.event_id));
  }
  batch.body += "]}";
  if (auto deleted = delete_outbox_events(connection, game_id, batch.dropped_ids); !deleted) {
    return std::unexpected(std::move(deleted.error()));
  }
  return batch;
}

boost::asio::awaitable<std::expected<std::optional<OutboxBatch>, UplinkError>> read_outbox_batch(UplinkStore& store,
                                                                                                 std::string game_id,
                                                                                                 std::string live_id) {
  while (true) {
    auto job = [game_id, live_id](db::Connection& connection) { return build_batch(connection, game_id, live_id); };
    // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
    auto pending = run_store_job<OutboxBatch>(store, std::move(job));
    auto built = co_await std::move(pending);
    if (!built) co_return std::unexpected(std::move(built.error()));
    if (!built->event_ids.empty()) co_return std::optional<OutboxBatch>(std::move(*built));
    if (built->dropped_ids.empty()) co_return std::optional<OutboxBatch>();
  }
}

}  // namespace qv::roblox_uplink
