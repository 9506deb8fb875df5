// tests/e2e/agent_database.cpp - direct SQL on an agent's agent.db.
#include "tests/e2e/agent_database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace qv::app::main::e2e {

// Gives tests direct access to an agent's store through a SQLite connection opened and closed
// within each call. A failure in run_sql goes through ASSERT, which needs a void function and
// leaves only that function, not the calling test; query_text turns failures into an empty string.
void run_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  // Copied because the message is freed before the assertion, which comes last so that a failure
  // cannot skip the close.
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string query_text(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* handle = nullptr;
  std::string out;
  // Read-only mode also makes a missing file an error instead of creating it.
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      // An SQL NULL gives a null pointer and leaves out empty. The text is copied because
      // finalizing the statement frees it.
      if (text != nullptr) out = reinterpret_cast<const char*>(text);
    }
    // Has to come before the close, which fails while a statement is open; a null statement is
    // accepted.
    sqlite3_finalize(statement);
  }
  sqlite3_close(handle);
  return out;
}

}  // namespace qv::app::main::e2e
