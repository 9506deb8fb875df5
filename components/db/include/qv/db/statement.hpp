// qv/db/statement.hpp - a prepared SQLite statement with typed binding and column reading.
//
// Values always travel as bound parameters ("?1", "?2", ...), never inside the SQL text.
// Parameters count from 1 and columns from 0, as the engine counts them. `bind` takes integers
// (bool as 0/1), floating-point numbers, texts, blobs (`Blob`), `Null{}` / `std::nullopt` and
// `std::optional` of any of these (empty binds NULL); texts and blobs are copied.
//
//   auto st = connection.prepare("SELECT value FROM settings WHERE key = ?1");
//   if (!st) return std::unexpected(st.error());
//   if (auto bound = st->bind_all(key); !bound) return std::unexpected(bound.error());
//   auto row = st->step();   // true: a row is ready; false: no (more) rows
//
// A statement from `Connection::prepare_cached` or `execute` is lent by the connection: destroying
// it hands it back, reset and with its bindings cleared, instead of finalizing it.
//
// Lives on: the thread that uses its connection; a statement must not outlive that connection.
// Errors: qv::db::Error (Code::Storage with the engine's message; Code::Invalid for an unsigned
// value above the signed 64-bit range).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qv/db/error.hpp"

struct sqlite3_stmt;

namespace qv::db {

namespace detail {
class StatementCache;
struct StatementSlot;
}  // namespace detail

// Binds SQL NULL.
struct Null {};

// The storage class of a column's value in the current row. Values are only ever appended.
enum class ColumnType : std::uint8_t { Integer, Float, Text, Blob, Null };

// "Integer", "Real", "Text", "Blob", "Null", as error texts name them.
[[nodiscard]] std::string_view column_type_name(ColumnType type) noexcept;

// A blob parameter; the bytes are copied when bound.
struct Blob {
  std::span<const std::uint8_t> bytes;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  [[nodiscard]] std::expected<void, Error> bind_int64(int index, std::int64_t value);
  [[nodiscard]] std::expected<void, Error> bind_double(int index, double value);
  [[nodiscard]] std::expected<void, Error> bind_text(int index, std::string_view value);
  [[nodiscard]] std::expected<void, Error> bind_blob(int index, std::span<const std::uint8_t> value);
  [[nodiscard]] std::expected<void, Error> bind_null(int index);

  template <class T>
  [[nodiscard]] std::expected<void, Error> bind(int index, const T& value);

  // Binds `values` to the parameters 1..N in order; stops at the first failure.
  template <class... Values>
  [[nodiscard]] std::expected<void, Error> bind_all(const Values&... values);

  // Runs the statement up to its next row: true when a row is ready, false when it is done.
  [[nodiscard]] std::expected<bool, Error> step();
  // Steps until the statement is done, skipping any rows.
  [[nodiscard]] std::expected<void, Error> run();
  // Makes the statement ready to run again and clears its bindings.
  void reset();

  [[nodiscard]] int column_count() const;
  [[nodiscard]] bool column_is_null(int column) const;
  [[nodiscard]] ColumnType column_type(int column) const;
  // The column's name in the statement's result.
  [[nodiscard]] std::string_view column_name(int column) const;
  [[nodiscard]] std::int64_t column_int64(int column) const;
  [[nodiscard]] double column_double(int column) const;
  // NULL reads as empty.
  [[nodiscard]] std::string column_text(int column) const;
  [[nodiscard]] std::vector<std::uint8_t> column_blob(int column) const;
  [[nodiscard]] std::optional<std::int64_t> column_optional_int64(int column) const;
  [[nodiscard]] std::optional<std::string> column_optional_text(int column) const;

 private:
  friend class Connection;
  friend class detail::StatementCache;
  explicit Statement(sqlite3_stmt* statement) noexcept : statement_(statement) {}
  Statement(sqlite3_stmt* statement, detail::StatementSlot* slot) noexcept : statement_(statement), slot_(slot) {}

  // Finalizes the statement, or hands a lent one back to its slot reset and cleared.
  void close() noexcept;

  sqlite3_stmt* statement_ = nullptr;
  detail::StatementSlot* slot_ = nullptr;  // set while the statement is lent by its connection
};

namespace detail {
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
}  // namespace detail

template <class T>
std::expected<void, Error> Statement::bind(int index, const T& value) {
  if constexpr (detail::kIsOptional<T>) {
    if (!value.has_value()) {
      return bind_null(index);
    }
    return bind(index, *value);
  } else if constexpr (std::is_same_v<T, Null> || std::is_same_v<T, std::nullopt_t> ||
                       std::is_same_v<T, std::nullptr_t>) {
    return bind_null(index);
  } else if constexpr (std::is_same_v<T, Blob>) {
    return bind_blob(index, value.bytes);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bind_int64(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(sizeof(T) <= sizeof(std::int64_t));
    if constexpr (std::is_unsigned_v<T> && sizeof(T) == sizeof(std::int64_t)) {
      if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(Error{Code::Invalid, "entero sin signo fuera del rango de 64 bits con signo"});
      }
    }
    return bind_int64(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bind_double(index, static_cast<double>(value));
  } else {
    static_assert(std::is_convertible_v<const T&, std::string_view>, "no SQLite binding for this type");
    return bind_text(index, std::string_view(value));
  }
}

template <class... Values>
std::expected<void, Error> Statement::bind_all(const Values&... values) {
  std::expected<void, Error> result;
  int index = 0;
  // Folding over && stops at the first failed bind.
  static_cast<void>(((result = bind(++index, values), result.has_value()) && ...));
  return result;
}

}  // namespace qv::db
