// qv/local_api/key_resolution_store.cpp - the four statements and the row mapping.
#include "qv/local_api/key_resolution_store.hpp"

#include <fmt/format.h>

#include "qv/text/time_format.hpp"
#include "qv/text/utf8.hpp"

namespace qv::local_api {
namespace {

// Keeps key resolutions in one SQLite table, keyed by the key's hash, and turns rows back into
// Resolution values. Each public call takes the store's mutex before it touches the connection,
// runs one statement and hands failures back as text instead of throwing them. Reading goes
// through map_row for both get and list, so the two accept and reject the same rows. The column
// list is shared by the reads and the insert, and its order is a contract: the indexes in map_row
// and the argument order in put both count positions in it.
constexpr std::string_view kColumns =
    "key_sha256, game_id, key_id, key_prefix, key_expires_at, slug, name, platform, config_version, resolved_at";

const std::string kGet = fmt::format("SELECT {} FROM local_api_key_resolutions WHERE key_sha256 = ?1", kColumns);
// A second put under the same hash relies on the table holding key_sha256 unique, in which case
// the old row is replaced whole, not merged field by field.
const std::string kPut = fmt::format(
    "INSERT OR REPLACE INTO local_api_key_resolutions ({}) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)", kColumns);
// The sort compares the stored time text, not a parsed time, so newest first holds as long as the
// rows share the one form that put writes.
const std::string kList = fmt::format("SELECT {} FROM local_api_key_resolutions ORDER BY resolved_at DESC", kColumns);
constexpr std::string_view kDelete = "DELETE FROM local_api_key_resolutions WHERE key_sha256 = ?1";

using Mapped = std::expected<std::pair<std::string, Resolution>, std::string>;

// Names the column by index and name, so a config_version that is not an integer is reported at
// index: 8, name: config_version.
std::string invalid_type(const db::Statement& row, int column) {
  return fmt::format("Invalid column type {} at index: {}, name: {}", db::column_type_name(row.column_type(column)),
                     column, row.column_name(column));
}

// The source type is fixed as Text because callers get here only after text_column has confirmed
// it.
std::string conversion(int column, std::string_view detail) {
  return fmt::format("Conversion error from type Text at index: {}, {}", column, detail);
}

// SQLite does not check that TEXT holds valid UTF-8, so the bytes are checked after the type. Null
// fails the type check too, which is why a column that may be null has to be tested before this
// call.
std::expected<std::string, std::string> text_column(const db::Statement& row, int column) {
  if (row.column_type(column) != db::ColumnType::Text) return std::unexpected(invalid_type(row, column));
  std::string value = row.column_text(column);
  if (!text::is_valid_utf8(value)) return std::unexpected(conversion(column, "invalid utf-8 sequence"));
  return value;
}

std::expected<text::Uuid, std::string> uuid_column(const db::Statement& row, int column) {
  auto value = text_column(row, column);
  if (!value) return std::unexpected(value.error());
  auto parsed = text::Uuid::parse_any_form(*value);
  if (!parsed) return std::unexpected(conversion(column, parsed.error().message()));
  return *parsed;
}

// Takes text already read from the row; the index serves the error message only.
std::expected<std::int64_t, std::string> time_text(std::string_view value, int column) {
  auto parsed = text::parse_rfc3339_ms(value);
  if (!parsed) return std::unexpected(conversion(column, parsed.error().message()));
  return *parsed;
}

// Never fails: text other than the two known names reads as Web, so an unfamiliar platform does
// not make a row unreadable.
GamePlatform platform_from(std::string_view text) {
  if (text == "gta") return GamePlatform::Gta;
  if (text == "roblox") return GamePlatform::Roblox;
  return GamePlatform::Web;
}

// The columns in the order the mapping reads them; the first failure ends it.
Mapped map_row(const db::Statement& row) {
  Resolution out;
  std::optional<std::string> expires_text;
  // The expiry is the one column allowed to be Null. In that case key_expires_at_ms is left as a
  // new Resolution has it.
  if (row.column_type(4) != db::ColumnType::Null) {
    auto expires = text_column(row, 4);
    if (!expires) return std::unexpected(expires.error());
    expires_text = std::move(*expires);
  }
  auto platform = text_column(row, 7);
  if (!platform) return std::unexpected(platform.error());
  auto game_id = uuid_column(row, 1);
  if (!game_id) return std::unexpected(game_id.error());
  auto key_id = uuid_column(row, 2);
  if (!key_id) return std::unexpected(key_id.error());
  auto prefix = text_column(row, 3);
  if (!prefix) return std::unexpected(prefix.error());
  // The type of column 4 was checked first, but its time is parsed only here, and that decides
  // which error is reported. A row with an unparsable expiry and a bad game_id reports index 1,
  // while an expiry that is not text reports index 4.
  if (expires_text) {
    auto expires = time_text(*expires_text, 4);
    if (!expires) return std::unexpected(expires.error());
    out.key_expires_at_ms = *expires;
  }
  auto slug = text_column(row, 5);
  if (!slug) return std::unexpected(slug.error());
  auto name = text_column(row, 6);
  if (!name) return std::unexpected(name.error());
  // Checked by hand because SQLite converts other types on an integer read, which would turn stray
  // text into a number without an error.
  if (row.column_type(8) != db::ColumnType::Integer) return std::unexpected(invalid_type(row, 8));
  auto resolved = text_column(row, 9);
  if (!resolved) return std::unexpected(resolved.error());
  auto resolved_ms = time_text(*resolved, 9);
  if (!resolved_ms) return std::unexpected(resolved_ms.error());
  auto digest = text_column(row, 0);
  if (!digest) return std::unexpected(digest.error());

  // Filled only once every column has passed, so a failed row yields its error and no half-read
  // Resolution.
  out.game_id = *game_id;
  out.key_id = *key_id;
  out.key_prefix = std::move(*prefix);
  out.slug = std::move(*slug);
  out.name = std::move(*name);
  out.platform = platform_from(*platform);
  out.config_version = row.column_int64(8);
  out.resolved_at_ms = *resolved_ms;
  return std::pair{std::move(*digest), std::move(out)};
}

}  // namespace

std::expected<std::shared_ptr<SqliteKeyResolutionStore>, std::string> SqliteKeyResolutionStore::open(
    const std::filesystem::path& database) {
  auto connection = db::Connection::open(database, db::OpenMode::ReadWriteCreate);
  if (!connection) return std::unexpected(connection.error().message());
  return std::make_shared<SqliteKeyResolutionStore>(std::move(*connection));
}

SqliteKeyResolutionStore::SqliteKeyResolutionStore(db::Connection connection) : connection_(std::move(connection)) {}

// Three results are possible: an error, an empty optional when the hash is not stored, or the
// resolution. The lock is held until the row is mapped, because the cached statement belongs to
// the shared connection and its columns are read from the current row.
std::expected<std::optional<Resolution>, std::string> SqliteKeyResolutionStore::get(const std::string& key_sha256) {
  std::lock_guard lock(mutex_);
  auto statement = connection_.prepare_cached(kGet);
  if (!statement) return std::unexpected(statement.error().message());
  if (auto bound = statement->bind_all(key_sha256); !bound) return std::unexpected(bound.error().message());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error().message());
  if (!*row) return std::optional<Resolution>();
  auto mapped = map_row(*statement);
  if (!mapped) return std::unexpected(mapped.error());
  // The hash in the pair is dropped, as the caller passed it in.
  return std::optional<Resolution>(std::move(mapped->second));
}

// The key comes separately because Resolution does not carry its own hash; map_row returns it
// beside the value for the same reason.
std::expected<void, std::string> SqliteKeyResolutionStore::put(const std::string& key_sha256,
                                                              const Resolution& resolution) {
  // An absent expiry stays an empty optional through the bind, the counterpart of the Null test in
  // map_row.
  std::optional<std::string> expires;
  if (resolution.key_expires_at_ms) expires = text::format_utc_millis(*resolution.key_expires_at_ms);
  // as_str gives an empty string for None, so that case is written as "web". It therefore comes
  // back as Web: None does not survive a round trip.
  const std::string platform(resolution.platform == GamePlatform::None ? "web" : as_str(resolution.platform));
  std::lock_guard lock(mutex_);
  // Arguments follow kColumns from ?1, the hash, to ?10, the resolve time. A column added there
  // needs a placeholder, an argument here and an index in map_row.
  auto done = connection_.execute(kPut, key_sha256, resolution.game_id.to_string(), resolution.key_id.to_string(),
                                  resolution.key_prefix, expires, resolution.slug, resolution.name, platform,
                                  resolution.config_version, text::format_utc_millis(resolution.resolved_at_ms));
  if (!done) return std::unexpected(done.error().message());
  return {};
}

std::expected<bool, std::string> SqliteKeyResolutionStore::remove(const std::string& key_sha256) {
  std::lock_guard lock(mutex_);
  auto changed = connection_.execute(kDelete, key_sha256);
  if (!changed) return std::unexpected(changed.error().message());
  // A hash that was not stored gives false, not an error.
  return *changed != 0;
}

// All or nothing: one unreadable row fails the whole call and the rows gathered so far are
// dropped. The lock spans the full walk, so other calls on this store wait until it ends.
std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> SqliteKeyResolutionStore::list() {
  std::lock_guard lock(mutex_);
  auto statement = connection_.prepare_cached(kList);
  if (!statement) return std::unexpected(statement.error().message());
  std::vector<std::pair<std::string, Resolution>> rows;
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error().message());
    if (!*row) return rows;
    auto mapped = map_row(*statement);
    if (!mapped) return std::unexpected(mapped.error());
    rows.push_back(std::move(*mapped));
  }
}

}  // namespace qv::local_api
