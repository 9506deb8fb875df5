// qv/ingest_store/rows.hpp - comment and interaction rows of a live.
//
// Each row takes the live's next number and the game session running at its time, and counts in
// the minute it belongs to (a comment in `comments`). A comment is kept to 500 UTF-16 units; an
// empty one is not recorded. A subscription stores its months when above 1, else 1; follows and
// shares store none.
//
// Lives on: the writer connection's thread (stateless).
// Errors: qv::ingest_store::Error: Storage, NoRow (unknown live), InvalidInstant, InvalidId.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "qv/db/connection.hpp"
#include "qv/ingest_store/error.hpp"
#include "qv/ingest_store/lives.hpp"
#include "qv/ingest_store/sessions.hpp"
#include "qv/tiktok_decoder/live_event.hpp"

namespace qv::ingest_store {

// Values are only ever appended.
enum class InteractionType : std::uint8_t { Follow, Share, Subscribe };

// "follow", "share", "subscribe".
[[nodiscard]] std::string_view as_str(InteractionType type) noexcept;

// The interaction an event kind records, if it records one.
[[nodiscard]] std::optional<InteractionType> interaction_of(tiktok_decoder::EventKind kind) noexcept;

// Records a comment of `viewer_id` at `event_ms`; false when its text was empty after the cut.
[[nodiscard]] std::expected<bool, Error> record_comment(Recording& recording, const LiveKey& live,
                                                        GameSessionSource& sessions, std::string_view viewer_id,
                                                        std::int64_t event_ms, std::string_view text);

// Records an interaction of `viewer_id` at `event_ms`; `months` is what a subscription reported.
[[nodiscard]] std::expected<void, Error> record_interaction(Recording& recording, const LiveKey& live,
                                                            GameSessionSource& sessions, std::string_view viewer_id,
                                                            std::int64_t event_ms, InteractionType type,
                                                            std::optional<std::uint32_t> months);

}  // namespace qv::ingest_store
