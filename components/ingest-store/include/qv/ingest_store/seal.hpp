// qv/ingest_store/seal.hpp - sealing what a live recorded and has not sent into pending batches.
//
// A seal takes the live's unsealed rows whose streaks are closed, its minutes that are complete
// (begun at least 60 s before the seal, with no open streak) and the game sessions the server has
// not seen in their current form, writes them as one "ingest/v1" document (split into parts when
// it exceeds the upload limits), stores each part as a 'pending' batch due at once and stamps the
// rows, minutes and marks it carries. A session goes out when first seen, again whenever rows of
// it are sealed, and once more when its end is known; it never starts before the live, and an end
// before its start is sent as the start.
//
// The final seal of an ended live closes every streak, seals everything left (always at least one
// document, `final` true on its last part only) and marks the live final-sealed, so later calls do
// nothing. Everything runs in the caller's transaction: on an error the caller rolls back and the
// rows stay unsealed for the next seal. Batches are stored only after the document was written.
//
// Lives on: the writer connection's thread (stateless; the context's sources are the caller's).
// Errors: qv::ingest_store::Error: Storage, NoRow (unknown live or missing viewer), Batch,
// InvalidInstant, InvalidId.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/db/connection.hpp"
#include "qv/ingest_core/batch_writer.hpp"
#include "qv/ingest_core/id_source.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_store {

inline constexpr std::int64_t kMinuteSealDelayMs = 60'000;

// What every seal needs from its caller.
struct SealContext {
  SealContext(std::string version, ingest_core::IdSource& id_source, GameSessionSource& session_source,
              std::int64_t now, ingest_core::BatchLimits batch_limits = {})
      : agent_version(std::move(version)),
        ids(id_source),
        sessions(session_source),
        now_ms(now),
        limits(batch_limits) {}

  std::string agent_version;        // the application's version text
  ingest_core::IdSource& ids;       // batch ids
  GameSessionSource& sessions;      // the control channel's sessions
  std::int64_t now_ms;              // the seal's time, Unix milliseconds
  ingest_core::BatchLimits limits;  // the upload limits; tests lower them
};

// One `ingest_lives` row prepared for sealing.
struct LiveHeader {
  LiveKey key;
  std::string user_id;
  std::string room_id;
  std::string unique_id;  // cleaned, the room id when empty
  bool observer = false;
  std::string started_at;
  std::int64_t started_at_ms = 0;
  std::optional<std::string> ended_at;
  std::optional<std::int64_t> ended_at_ms;
  std::optional<std::string> end_reason;
};

// One stored batch of a seal.
struct SealedBatch {
  text::Uuid batch_id;
  text::Uuid live_id;
  std::uint64_t gz_bytes = 0;
  std::uint32_t rows = 0;  // gifts + comments + interactions + minutes + sessions, saturating
  bool final = false;

  friend bool operator==(const SealedBatch&, const SealedBatch&) = default;
};

[[nodiscard]] std::expected<LiveHeader, Error> load_live(db::Connection& connection, std::string_view live_id);

// Seals the live once; an empty list when a non-final seal finds nothing to send.
[[nodiscard]] std::expected<std::vector<SealedBatch>, Error> seal_live_batch(db::Connection& connection,
                                                                             const SealContext& context,
                                                                             const LiveHeader& live, bool final);

// The final seal of an ended live; an empty list, writing nothing, when the live is open, unknown
// or already final-sealed.
[[nodiscard]] std::expected<std::vector<SealedBatch>, Error> seal_final(db::Connection& connection,
                                                                        const SealContext& context,
                                                                        const text::Uuid& live_id);

}  // namespace qv::ingest_store
