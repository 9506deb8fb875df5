// qv/db/statement.cpp - binding, stepping and reading a prepared statement.
#include "qv/db/statement.hpp"

#include <sqlite3.h>

#include <utility>

#include "engine_error.hpp"
#include "statement_cache.hpp"

namespace qv::db {

namespace {

// Drives one SQLite prepared statement: values are bound, `step` advances, the column readers look
// at the row it stopped on, and `reset` prepares another round. Engine status codes other than
// success become `Error` values, built with the connection the statement belongs to. Ownership
// hangs on `slot_`: when null, the object finalizes its handle itself; when set, the handle is on
// loan from the statement cache and closing gives it back.
std::expected<void, Error> checked(sqlite3_stmt* statement, int status) {
  if (status == SQLITE_OK) {
    return {};
  }
  return std::unexpected(detail::engine_error(sqlite3_db_handle(statement), status));
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), slot_(std::exchange(other.slot_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-move would close the handle and then keep using it.
  if (this != &other) {
    close();
    statement_ = std::exchange(other.statement_, nullptr);
    slot_ = std::exchange(other.slot_, nullptr);
  }
  return *this;
}

Statement::~Statement() { close(); }

// A moved-from object has both pointers null and lands in the first branch, where finalizing null
// does nothing. Neither member is cleared here, so callers must overwrite them or be ending the
// object's life.
void Statement::close() noexcept {
  if (slot_ == nullptr) {
    sqlite3_finalize(statement_);
    return;
  }
  // The reset comes before the slot is marked free, so the next borrower finds no open cursor and
  // no old values.
  reset();
  slot_->lent = false;
}

std::expected<void, Error> Statement::bind_int64(int index, std::int64_t value) {
  return checked(statement_, sqlite3_bind_int64(statement_, index, value));
}

std::expected<void, Error> Statement::bind_double(int index, double value) {
  return checked(statement_, sqlite3_bind_double(statement_, index, value));
}

std::expected<void, Error> Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the view need not outlive
  // the call. The length is explicit, so no terminator is needed.
  return checked(statement_, sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                                 SQLITE_UTF8));
}

std::expected<void, Error> Statement::bind_blob(int index, std::span<const std::uint8_t> value) {
  // An empty span may carry a null pointer, which SQLite would bind as NULL instead of an empty blob.
  static constexpr std::uint8_t kNoBytes = 0;
  const void* bytes = value.empty() ? &kNoBytes : value.data();
  return checked(statement_, sqlite3_bind_blob64(statement_, index, bytes, value.size(), SQLITE_TRANSIENT));
}

std::expected<void, Error> Statement::bind_null(int index) {
  return checked(statement_, sqlite3_bind_null(statement_, index));
}

// True means a row is ready for the column readers, false that the statement has finished.
std::expected<bool, Error> Statement::step() {
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) {
    return true;
  }
  if (status == SQLITE_DONE) {
    return false;
  }
  return std::unexpected(detail::engine_error(sqlite3_db_handle(statement_), status));
}

// Steps to the end and discards any rows. It does not reset, so `reset` must come before binding
// again, or SQLite refuses the bind as misuse.
std::expected<void, Error> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) {
      return std::unexpected(row.error());
    }
    if (!*row) {
      return {};
    }
  }
}

void Statement::reset() {
  // The status repeats the last step's outcome, which that step already reported.
  sqlite3_reset(statement_);
  // sqlite3_reset keeps the bound values; without this call a parameter left unbound next time
  // would silently reuse the old one.
  sqlite3_clear_bindings(statement_);
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }

bool Statement::column_is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

// Reports the type of the value in the current row, not the column's declared type, so it may
// differ from row to row. Ask before reading the value, since a converting read leaves the type
// undefined.
ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Float;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
  }
}

std::string_view Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  // Building a view from a null pointer is undefined, hence the test. The view points into memory
  // the statement owns, so copy the name to keep it longer.
  return name == nullptr ? std::string_view() : std::string_view(name);
}

std::string_view column_type_name(ColumnType type) noexcept {
  switch (type) {
    case ColumnType::Integer: return "Integer";
    case ColumnType::Float: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
    case ColumnType::Null: return "Null";
  }
  return "Null";
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::column_double(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::column_text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  // The size is asked for after the text, because fetching the text may convert the value and
  // change its byte count.
  const int size = sqlite3_column_bytes(statement_, column);
  if (text == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> Statement::column_blob(int column) const {
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  // SQLite returns null for a zero-length blob as well as for NULL, so both give an empty vector;
  // `column_is_null` tells them apart.
  if (bytes == nullptr) {
    return {};
  }
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::optional<std::int64_t> Statement::column_optional_int64(int column) const {
  // NULL must be tested first, since `column_int64` reads it as 0.
  if (column_is_null(column)) {
    return std::nullopt;
  }
  return column_int64(column);
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  if (column_is_null(column)) {
    return std::nullopt;
  }
  return column_text(column);
}

}  // namespace qv::db
