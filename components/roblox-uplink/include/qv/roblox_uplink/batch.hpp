// qv/roblox_uplink/batch.hpp - one batch of a game's queued events and its request body.
//
// A batch is read from the outbox in `seq` order for one game and one live: at most 100 events,
// the body at most 1 MiB including its closing `]}`. The body is written byte by byte as
//   {"game_id":<string>,"live_id":<string>,"events":[<stored event>,<stored event>]}
// with the stored event texts appended unchanged, never parsed or re-encoded. A row over 64 KiB is
// never sent: `build_batch` logs "roblox_uplink.event_too_large" {game_id, event_id, bytes} and
// deletes it in the same job.
//
// Lives on: `build_batch` the writer thread, inside a job; `read_outbox_batch` any task.
// Errors: qv::roblox_uplink::UplinkError (Sqlite; StoreUnavailable from the store).
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/roblox_uplink/error.hpp"

namespace qv::db {
class Connection;
}

namespace qv::roblox_uplink {

class UplinkStore;

inline constexpr std::size_t kBatchMaxEvents = 100;
inline constexpr std::size_t kEventMaxBytes = 65'536;
inline constexpr std::size_t kBodyMaxBytes = 1'048'576;

struct OutboxBatch {
  std::string body;
  std::vector<std::string> event_ids;    // the events in `body`, in body order
  std::vector<std::string> dropped_ids;  // rows left out for their size, already deleted

  friend bool operator==(const OutboxBatch&, const OutboxBatch&) = default;
};

// `text` as a JSON string: quoted, with the quote, the backslash and control characters escaped.
void append_json_string(std::string& out, std::string_view text);

// Reads up to 100 rows of the game and live, writes the body and deletes the oversized rows.
[[nodiscard]] std::expected<OutboxBatch, UplinkError> build_batch(db::Connection& connection, std::string_view game_id,
                                                                  std::string_view live_id);

// Runs `build_batch` through the store until it yields an event or nothing is left: none when
// nothing of this game and live is queued.
[[nodiscard]] boost::asio::awaitable<std::expected<std::optional<OutboxBatch>, UplinkError>> read_outbox_batch(
    UplinkStore& store, std::string game_id, std::string live_id);

}  // namespace qv::roblox_uplink
