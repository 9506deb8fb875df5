// tests/support.hpp - temporary folders, file snapshots and running a coroutine to its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/db/connection.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/text/ids.hpp"

namespace qv::db::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-db-test-") {}
};

inline std::vector<char> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds the writer inside a job until released, so a test knows exactly what is queued.
struct WriterGate {
  std::latch entered{1};
  std::latch released{1};

  // The job body: signals that the writer is inside it, then waits.
  void hold() {
    entered.count_down();
    released.wait();
  }
  void release() { released.count_down(); }
};

// The first column of the first row of `sql` on a read-only connection; -1 when there is no row.
inline std::int64_t query_int(const std::filesystem::path& file, std::string_view sql) {
  auto connection = open_read_connection(file);
  EXPECT_TRUE(connection.has_value());
  if (!connection) {
    return -1;
  }
  auto statement = connection->prepare(sql);
  EXPECT_TRUE(statement.has_value()) << statement.error().message();
  if (!statement) {
    return -1;
  }
  auto row = statement->step();
  if (!row || !*row) {
    return -1;
  }
  return statement->column_int64(0);
}

// Every value of the first column of `sql`, as text.
inline std::vector<std::string> query_texts(Connection& connection, std::string_view sql) {
  std::vector<std::string> values;
  auto statement = connection.prepare(sql);
  EXPECT_TRUE(statement.has_value()) << statement.error().message();
  if (!statement) {
    return values;
  }
  for (auto row = statement->step(); row && *row; row = statement->step()) {
    values.push_back(statement->column_text(0));
  }
  return values;
}

}  // namespace qv::db::testing
