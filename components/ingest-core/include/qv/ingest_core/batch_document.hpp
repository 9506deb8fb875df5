// qv/ingest_core/batch_document.hpp - one "ingest/v1" document in memory, and a sealed part of one.
//
// A document is one slice of a recorded live: its header, the live, the game sessions and viewers
// the slice refers to, its gift, comment and interaction rows and its per-minute counters. Members
// are declared in the order their JSON keys are written (document_json.hpp). Times are UTC texts
// "YYYY-MM-DDTHH:MM:SS.mmmZ" as the store keeps them; ids of lives, games, sessions and batches are
// UUIDs, written as lower-case hyphenated text. Values are written as they are: the store applies
// the bounds (seq at most 2^53 - 1, counts within signed 32 bits) when it reads its rows.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/text/ids.hpp"

namespace qv::ingest_core {

inline constexpr std::string_view kSchemaVersion = "ingest/v1";

struct LiveSection {
  text::Uuid live_id;
  std::string room_id;
  std::string unique_id;  // the streamer's handle, already cleaned
  bool observer = false;
  std::string started_at;
  std::optional<std::string> ended_at;    // set only in the document that closes the live
  std::optional<std::string> end_reason;  // likewise

  friend bool operator==(const LiveSection&, const LiveSection&) = default;
};

struct GameSessionEntry {
  text::Uuid game_session_id;
  text::Uuid game_id;
  std::string platform;  // "web", "gta" or "roblox"
  std::string started_at;
  std::optional<std::string> ended_at;

  friend bool operator==(const GameSessionEntry&, const GameSessionEntry&) = default;
};

struct ViewerEntry {
  std::string viewer_id;  // 1 to 20 digits
  std::string unique_id;
  std::string nickname;
  std::optional<std::string> avatar_url;  // none for the default avatar or an unusable URL

  friend bool operator==(const ViewerEntry&, const ViewerEntry&) = default;
};

struct GiftEntry {
  std::uint64_t seq = 0;
  std::string ts;  // first frame of the gift or streak
  std::string viewer_id;
  std::optional<text::Uuid> game_id;
  std::optional<text::Uuid> game_session_id;
  std::string gift_id;
  std::string gift_name;
  std::optional<std::string> gift_image_url;
  std::uint32_t count = 0;
  std::uint32_t diamonds_unit = 0;
  std::uint64_t diamonds_total = 0;
  std::optional<std::string> streak_id;

  friend bool operator==(const GiftEntry&, const GiftEntry&) = default;
};

struct CommentEntry {
  std::uint64_t seq = 0;
  std::string ts;
  std::string viewer_id;
  std::optional<text::Uuid> game_id;
  std::optional<text::Uuid> game_session_id;
  std::string text;

  friend bool operator==(const CommentEntry&, const CommentEntry&) = default;
};

struct InteractionEntry {
  std::uint64_t seq = 0;
  std::string ts;
  std::string viewer_id;
  std::optional<text::Uuid> game_id;
  std::optional<text::Uuid> game_session_id;
  std::string type;                         // "follow", "share" or "subscribe"
  std::optional<std::uint32_t> sub_months;  // subscriptions only

  friend bool operator==(const InteractionEntry&, const InteractionEntry&) = default;
};

struct MinuteEntry {
  std::string minute_ts;                 // the minute's start: zero seconds and milliseconds
  std::optional<std::uint32_t> viewers;  // highest viewer count seen in the minute
  std::uint32_t likes = 0;
  std::uint32_t joins = 0;
  std::uint32_t comments = 0;
  std::uint32_t gifts = 0;
  std::uint64_t diamonds = 0;

  friend bool operator==(const MinuteEntry&, const MinuteEntry&) = default;
};

struct BatchDocument {
  std::string schema_version{kSchemaVersion};
  text::Uuid batch_id;
  std::string created_at;
  std::string agent_version;
  bool final = false;  // true only in the document that closes an ended live
  LiveSection live;
  std::vector<GameSessionEntry> game_sessions;
  std::vector<ViewerEntry> viewers;
  std::vector<GiftEntry> gifts;
  std::vector<CommentEntry> comments;
  std::vector<InteractionEntry> interactions;
  std::vector<MinuteEntry> minutes;

  friend bool operator==(const BatchDocument&, const BatchDocument&) = default;
};

// One document ready for upload.
struct SealedPart {
  BatchDocument document;
  std::vector<std::uint8_t> gzip;  // the bytes that are uploaded
  std::size_t raw_bytes = 0;       // length of the JSON text
};

}  // namespace qv::ingest_core
