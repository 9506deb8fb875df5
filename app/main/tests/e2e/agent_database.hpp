// tests/e2e/agent_database.hpp - direct SQL on an agent's agent.db between two runs of the agent.
//
// Lives on: the test's thread.
#pragma once

#include <filesystem>
#include <string>

namespace qv::app::main::e2e {

// Opens the database at `path`, runs `sql` (one or more statements) and closes it; a failure is a
// test failure carrying SQLite's message.
void run_sql(const std::filesystem::path& path, const std::string& sql);

// The first column of the first row of `sql` on the database at `path`, opened read-only; "" when
// there is none or the query fails.
[[nodiscard]] std::string query_text(const std::filesystem::path& path, const std::string& sql);

}  // namespace qv::app::main::e2e
