// qv/db/schema.cpp - the ten migration scripts that build the agent's schema.
//
// APPEND ONLY. Files in the field record, in their user_version, how many of these scripts they
// have run; editing, removing or reordering a script that has shipped corrupts them. A change to
// the schema is a new script at the end (and kSchemaVersion one higher).
//
// Each script is kept exactly as it first shipped, plain CREATE or CREATE ... IF NOT EXISTS alike;
// migrations 2 and 4 use IF NOT EXISTS throughout, so running them twice is harmless.
#include "qv/db/schema.hpp"

#include <array>

namespace qv::db {

namespace {

// 1: device settings, the stored session (never its tokens) and preferences per user.
constexpr std::string_view kMigration1 = R"sql(
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at_ms INTEGER NOT NULL
);
CREATE TABLE session (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  user_id TEXT NOT NULL,
  email TEXT NOT NULL,
  sid TEXT NOT NULL,
  roles TEXT NOT NULL,
  must_change_password INTEGER NOT NULL,
  logged_in_at_ms INTEGER NOT NULL,
  refresh_expires_at_ms INTEGER NOT NULL
);
CREATE TABLE user_preferences (
  user_id TEXT PRIMARY KEY,
  language TEXT NOT NULL CHECK (language IN ('es','en','pt','fr','de','it','ca','ja','ru','zh')),
  theme TEXT NOT NULL CHECK (theme IN ('dark','light')),
  remote_synced_at_ms INTEGER,
  updated_at_ms INTEGER NOT NULL
);
)sql";

// 2: local lives and game sessions, the clock skew and the copies of game configurations.
constexpr std::string_view kMigration2 = R"sql(
CREATE TABLE IF NOT EXISTS lives (
  live_id TEXT PRIMARY KEY,
  room_id TEXT NOT NULL,
  unique_id TEXT NOT NULL,
  observer INTEGER NOT NULL CHECK (observer IN (0, 1)),
  started_at TEXT NOT NULL,
  ended_at TEXT NULL,
  end_reason TEXT NULL CHECK (end_reason IS NULL OR end_reason IN ('user_stop', 'live_ended', 'browser_closed',
    'chrome_crashed', 'login_timeout', 'ownership_mismatch', 'not_live', 'chrome_not_found', 'launch_failed'))
);
CREATE TABLE IF NOT EXISTS game_sessions (
  game_session_id TEXT PRIMARY KEY,
  live_id TEXT NOT NULL REFERENCES lives(live_id),
  game_id TEXT NOT NULL,
  platform TEXT NOT NULL CHECK (platform IN ('web', 'gta', 'roblox')),
  roblox_session_id TEXT NULL,
  started_at TEXT NOT NULL,
  ended_at TEXT NULL
);
CREATE INDEX IF NOT EXISTS ix_game_sessions_live_id ON game_sessions (live_id);
CREATE TABLE IF NOT EXISTS clock_skew (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  skew_ms INTEGER NOT NULL,
  measured_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS game_configs (
  game_id TEXT PRIMARY KEY,
  config_version INTEGER NOT NULL CHECK (config_version >= 1),
  etag TEXT NOT NULL,
  is_default INTEGER NOT NULL,
  config_json TEXT NOT NULL,
  fetched_at TEXT NOT NULL
);
)sql";

// 3: the local API's cache of resolved game API keys: only the key's SHA-256 and its prefix.
constexpr std::string_view kMigration3 = R"sql(
CREATE TABLE IF NOT EXISTS local_api_key_resolutions (
  key_sha256 TEXT PRIMARY KEY,
  game_id TEXT NOT NULL,
  key_id TEXT NOT NULL,
  key_prefix TEXT NOT NULL,
  key_expires_at TEXT NULL,
  slug TEXT NOT NULL,
  name TEXT NOT NULL,
  platform TEXT NOT NULL CHECK (platform IN ('web', 'gta', 'roblox')),
  config_version INTEGER NOT NULL,
  resolved_at TEXT NOT NULL
);
)sql";

// 4: the ingest buffer.
constexpr std::string_view kMigration4 = R"sql(
CREATE TABLE IF NOT EXISTS ingest_lives (
  live_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  room_id TEXT NOT NULL,
  unique_id TEXT NOT NULL,
  observer INTEGER NOT NULL CHECK (observer IN (0, 1)),
  started_at TEXT NOT NULL,
  ended_at TEXT NULL,
  end_reason TEXT NULL,
  last_event_at TEXT NULL,
  next_seq INTEGER NOT NULL DEFAULT 1,
  final_sealed INTEGER NOT NULL DEFAULT 0 CHECK (final_sealed IN (0, 1))
);
CREATE TABLE IF NOT EXISTS ingest_viewers (
  live_id TEXT NOT NULL,
  viewer_id TEXT NOT NULL,
  unique_id TEXT NOT NULL,
  nickname TEXT NOT NULL,
  avatar_url TEXT NULL,
  PRIMARY KEY (live_id, viewer_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ingest_rows (
  row_id INTEGER PRIMARY KEY,
  live_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('gift', 'comment', 'interaction')),
  ts TEXT NOT NULL,
  viewer_id TEXT NOT NULL,
  game_id TEXT NULL,
  game_session_id TEXT NULL,
  gift_id TEXT NULL,
  gift_name TEXT NULL,
  gift_image_url TEXT NULL,
  gift_count INTEGER NULL,
  diamonds_unit INTEGER NULL,
  streak_id TEXT NULL,
  streak_open INTEGER NOT NULL DEFAULT 0 CHECK (streak_open IN (0, 1)),
  last_frame_at_ms INTEGER NULL,
  comment_text TEXT NULL,
  interaction_type TEXT NULL CHECK (interaction_type IN ('follow', 'share', 'subscribe')),
  sub_months INTEGER NULL,
  batch_id TEXT NULL,
  UNIQUE (live_id, seq)
);
CREATE INDEX IF NOT EXISTS ix_ingest_rows_unsealed ON ingest_rows (live_id, seq) WHERE batch_id IS NULL;
CREATE INDEX IF NOT EXISTS ix_ingest_rows_streak ON ingest_rows (live_id, viewer_id, gift_id, streak_id)
  WHERE streak_open = 1;
CREATE INDEX IF NOT EXISTS ix_ingest_rows_batch ON ingest_rows (batch_id);
CREATE TABLE IF NOT EXISTS ingest_minutes (
  live_id TEXT NOT NULL,
  minute_ts TEXT NOT NULL,
  viewers INTEGER NULL,
  likes INTEGER NOT NULL DEFAULT 0,
  joins INTEGER NOT NULL DEFAULT 0,
  comments INTEGER NOT NULL DEFAULT 0,
  gifts INTEGER NOT NULL DEFAULT 0,
  diamonds INTEGER NOT NULL DEFAULT 0,
  open_streaks INTEGER NOT NULL DEFAULT 0,
  batch_id TEXT NULL,
  PRIMARY KEY (live_id, minute_ts)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS ingest_session_marks (
  game_session_id TEXT PRIMARY KEY,
  live_id TEXT NOT NULL,
  game_id TEXT NOT NULL,
  platform TEXT NOT NULL CHECK (platform IN ('web', 'gta', 'roblox')),
  started_at TEXT NOT NULL,
  ended_at TEXT NULL,
  sent INTEGER NOT NULL DEFAULT 0 CHECK (sent IN (0, 1)),
  sent_ended INTEGER NOT NULL DEFAULT 0 CHECK (sent_ended IN (0, 1))
);
CREATE INDEX IF NOT EXISTS ix_ingest_session_marks_live ON ingest_session_marks (live_id);
CREATE TABLE IF NOT EXISTS ingest_batches (
  batch_id TEXT PRIMARY KEY,
  live_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  final INTEGER NOT NULL CHECK (final IN (0, 1)),
  status TEXT NOT NULL CHECK (status IN ('pending', 'confirmed', 'rejected')),
  body_gz BLOB NOT NULL,
  gz_bytes INTEGER NOT NULL,
  raw_bytes INTEGER NOT NULL,
  rows INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at_ms INTEGER NOT NULL,
  last_attempt_at_ms INTEGER NULL,
  last_error_code TEXT NULL,
  reject_reason TEXT NULL,
  reject_path TEXT NULL,
  server_status TEXT NULL CHECK (server_status IN ('queued', 'duplicate')),
  confirmed_at_ms INTEGER NULL
);
CREATE INDEX IF NOT EXISTS ix_ingest_batches_pending ON ingest_batches (user_id, created_at)
  WHERE status = 'pending';
CREATE INDEX IF NOT EXISTS ix_ingest_batches_confirmed ON ingest_batches (confirmed_at_ms)
  WHERE status = 'confirmed';
)sql";

// 5: whether the session's e-mail is verified; sessions stored before count as verified.
constexpr std::string_view kMigration5 = R"sql(
ALTER TABLE session ADD COLUMN email_verified INTEGER NOT NULL DEFAULT 1;
)sql";

// 6: the last successful TikTok ownership check per user of the agent's account.
constexpr std::string_view kMigration6 = R"sql(
CREATE TABLE IF NOT EXISTS tiktok_ownership (
  user_id TEXT NOT NULL PRIMARY KEY,
  tiktok_user_id TEXT NOT NULL CHECK (length(tiktok_user_id) BETWEEN 1 AND 20),
  unique_id TEXT NOT NULL,
  verified_at TEXT NOT NULL
) STRICT;
)sql";

// 7: game kits installed by the agent, one per game.
constexpr std::string_view kMigration7 = R"sql(
CREATE TABLE installed_kits (
  game_id TEXT PRIMARY KEY,
  slug TEXT NOT NULL,
  version TEXT NOT NULL,
  target TEXT NOT NULL CHECK (target IN ('gtav', 'fivem', 'web')),
  root TEXT NOT NULL,
  entry TEXT,
  files_json TEXT NOT NULL,
  conflicts_json TEXT NOT NULL DEFAULT '[]',
  installed_at TEXT NOT NULL
);
CREATE INDEX installed_kits_slug ON installed_kits (slug);
)sql";

// 8: a per-game copy of the game's controls answer, so local games get their settings offline.
constexpr std::string_view kMigration8 = R"sql(
CREATE TABLE game_controls (
  game_id TEXT PRIMARY KEY,
  settings_version TEXT,
  response_json TEXT NOT NULL,
  fetched_at TEXT NOT NULL
);
)sql";

// 9: the last successful upload of the regional gift catalogue per user and region.
constexpr std::string_view kMigration9 = R"sql(
CREATE TABLE IF NOT EXISTS regional_gift_uploads (
  user_id TEXT NOT NULL,
  region TEXT NOT NULL CHECK (length(region) = 2),
  uploaded_at TEXT NOT NULL,
  PRIMARY KEY (user_id, region)
) STRICT;
)sql";

// 10: the local copy of the live profiles.
constexpr std::string_view kMigration10 = R"sql(
CREATE TABLE IF NOT EXISTS live_profiles (
  profile_id TEXT PRIMARY KEY,
  doc_json TEXT NOT NULL,
  profile_version INTEGER NOT NULL DEFAULT 0,
  server_version INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0 CHECK (dirty IN (0, 1)),
  deleted INTEGER NOT NULL DEFAULT 0 CHECK (deleted IN (0, 1)),
  updated_at_ms INTEGER NOT NULL
);
)sql";

constexpr std::array<std::string_view, kSchemaVersion> kMigrations = {
    kMigration1, kMigration2, kMigration3, kMigration4, kMigration5,
    kMigration6, kMigration7, kMigration8, kMigration9, kMigration10,
};

}  // namespace

std::span<const std::string_view> migrations() noexcept { return kMigrations; }

}  // namespace qv::db
