// qv/ingest_store/viewers.cpp - the statements on ingest_viewers.
#include "qv/ingest_store/viewers.hpp"

#include "qv/ingest_core/normalize.hpp"
#include "sql.hpp"

namespace qv::ingest_store {
namespace {

// Keeps the names and avatar of viewers per live and reads them back as document entries. The key
// is live and viewer together, so a rename seen in one live leaves the rows of other lives as they
// were. upsert_viewer cleans the values and writes them if they changed; load_viewers expects a
// row for each id it is given, so viewers have to be stored before they are loaded.
constexpr std::string_view kUpsertViewer =
    "INSERT INTO ingest_viewers (live_id, viewer_id, unique_id, nickname, avatar_url) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (live_id, viewer_id) DO UPDATE SET unique_id = excluded.unique_id, nickname = excluded.nickname, "
    "avatar_url = excluded.avatar_url";
constexpr std::string_view kLoadViewer =
    "SELECT viewer_id, unique_id, nickname, avatar_url FROM ingest_viewers WHERE live_id = ?1 AND viewer_id = ?2";

}  // namespace

std::expected<std::optional<std::string>, Error> upsert_viewer(Recording& recording, std::string_view live_id,
                                                               const std::optional<tiktok_decoder::LiveUser>& user,
                                                               std::string_view cloud_base) {
  // A missing user or an id that is not numeric is not an error: nothing is written and the empty
  // answer tells the caller there is no viewer to refer to.
  if (!user || !ingest_core::is_numeric_id(user->user_id)) return std::optional<std::string>{};
  // Cleaned before the comparison below, so differences that cleaning removes do not cause a
  // write.
  ViewerValues values{ingest_core::clean_name(user->unique_id, user->user_id),
                      ingest_core::stored_nickname(user->nickname),
                      ingest_core::stored_avatar_url(user->avatar_url, cloud_base)};
  if (recording.viewer_changes(live_id, user->user_id, values)) {
    auto done = detail::execute(recording.connection(), kUpsertViewer, live_id, user->user_id, values.unique_id,
                                values.nickname, values.avatar_url);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  // The id is answered whether or not a write was needed.
  return std::optional<std::string>(user->user_id);
}

// Entries follow the order of the set, which is text order: "10" comes before "9".
std::expected<std::vector<ingest_core::ViewerEntry>, Error> load_viewers(db::Connection& connection,
                                                                         std::string_view live_id,
                                                                         const std::set<std::string>& viewer_ids) {
  std::vector<ingest_core::ViewerEntry> viewers;
  viewers.reserve(viewer_ids.size());
  // Prepared once without values; the loop binds them anew for each viewer.
  auto statement = detail::bound(connection, kLoadViewer);
  if (!statement) return std::unexpected(std::move(statement.error()));
  for (const std::string& viewer_id : viewer_ids) {
    // The previous pass stopped on its row without running to the end, and SQLite refuses new
    // bindings on a statement that is still under way.
    statement->reset();
    if (auto bound = statement->bind_all(live_id, viewer_id); !bound) {
      return std::unexpected(detail::storage_error(bound.error()));
    }
    auto row = detail::step(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    // A missing viewer fails the load, because skipping it would leave an id without its entry and
    // nobody would notice.
    if (!*row) return std::unexpected(Error{Code::NoRow, "ingest_viewers " + viewer_id});
    viewers.push_back(ingest_core::ViewerEntry{statement->column_text(0), statement->column_text(1),
                                               statement->column_text(2), statement->column_optional_text(3)});
  }
  return viewers;
}

}  // namespace qv::ingest_store
