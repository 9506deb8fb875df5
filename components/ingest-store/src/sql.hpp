// qv/ingest_store/sql.hpp - the store's statements: prepare and bind in one call, engine errors as ours.
//
// Every value reaches the engine as a bound parameter; the SQL texts are constants of the store.
// Statements are the ones the connection keeps for their text, so each is prepared once.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>
#include <utility>

#include "qv/db/connection.hpp"
#include "qv/db/error.hpp"
#include "qv/db/statement.hpp"
#include "qv/ingest_store/error.hpp"

namespace qv::ingest_store::detail {

[[nodiscard]] inline Error storage_error(const db::Error& error) { return Error{Code::Storage, error.message()}; }

template <class... Values>
[[nodiscard]] std::expected<db::Statement, Error> bound(db::Connection& connection, std::string_view sql,
                                                        const Values&... values) {
  auto statement = connection.prepare_cached(sql);
  if (!statement) return std::unexpected(storage_error(statement.error()));
  if (auto done = statement->bind_all(values...); !done) return std::unexpected(storage_error(done.error()));
  return std::move(*statement);
}

// True when a row is ready.
[[nodiscard]] inline std::expected<bool, Error> step(db::Statement& statement) {
  auto row = statement.step();
  if (!row) return std::unexpected(storage_error(row.error()));
  return *row;
}

// Runs one statement to its end; answers the rows changed.
template <class... Values>
[[nodiscard]] std::expected<std::int64_t, Error> execute(db::Connection& connection, std::string_view sql,
                                                         const Values&... values) {
  auto changed = connection.execute(sql, values...);
  if (!changed) return std::unexpected(storage_error(changed.error()));
  return *changed;
}

// A column read as unsigned 32-bit; outside that range fails with the column's name.
[[nodiscard]] inline std::expected<std::uint32_t, Error> column_u32(const db::Statement& statement, int column,
                                                                    std::string_view name) {
  const std::int64_t value = statement.column_int64(column);
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Error{Code::OutOfRange, std::string(name)});
  }
  return static_cast<std::uint32_t>(value);
}

// `value` brought into [low, high].
[[nodiscard]] constexpr std::int64_t capped(std::int64_t value, std::int64_t low, std::int64_t high) noexcept {
  return value < low ? low : (value > high ? high : value);
}

[[nodiscard]] constexpr std::uint32_t saturated_u32(std::uint64_t value) noexcept {
  return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(value);
}

}  // namespace qv::ingest_store::detail
