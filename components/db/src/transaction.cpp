// qv/db/transaction.cpp - BEGIN/COMMIT/ROLLBACK and SAVEPOINT/RELEASE guards.
#include "qv/db/transaction.hpp"

#include <utility>

#include "qv/log/log.hpp"

namespace qv::db {

namespace {

constexpr qv::log::Target kLog{"db"};
constexpr std::size_t kMaxSavepointNameBytes = 64;

std::string_view begin_sql(TransactionKind kind) {
  switch (kind) {
    case TransactionKind::Deferred:
      return "BEGIN DEFERRED";
    case TransactionKind::Immediate:
      return "BEGIN IMMEDIATE";
    case TransactionKind::Exclusive:
      return "BEGIN EXCLUSIVE";
  }
  return "BEGIN DEFERRED";
}

bool is_identifier(std::string_view name) {
  if (name.empty() || name.size() > kMaxSavepointNameBytes) {
    return false;
  }
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name.front())) {
    return false;
  }
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) {
      return false;
    }
  }
  return true;
}

// A rollback that fails leaves the connection inside a transaction, which every later BEGIN would
// then report; the log says why.
void rollback(Connection& connection, const std::string& sql) {
  if (auto done = connection.execute_script(sql); !done) {
    kLog.error("db.rollback_failed", {{"error", done.error().message()}});
  }
}

}  // namespace

std::expected<Transaction, Error> Transaction::begin(Connection& connection, TransactionKind kind) {
  if (auto begun = connection.execute_script(begin_sql(kind)); !begun) {
    return std::unexpected(begun.error());
  }
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_ != nullptr && connection_->in_transaction()) {
    rollback(*connection_, "ROLLBACK");
  }
}

std::expected<void, Error> Transaction::commit() {
  if (connection_ == nullptr) {
    return std::unexpected(Error{Code::Invalid, "la transacción ya terminó"});
  }
  if (auto done = connection_->execute_script("COMMIT"); !done) {
    return std::unexpected(done.error());
  }
  connection_ = nullptr;
  return {};
}

std::expected<Savepoint, Error> Savepoint::open(Connection& connection, std::string_view name) {
  if (!is_identifier(name)) {
    return std::unexpected(Error{Code::Invalid, "nombre de savepoint no válido"});
  }
  std::string owned(name);
  if (auto opened = connection.execute_script("SAVEPOINT " + owned); !opened) {
    return std::unexpected(opened.error());
  }
  return Savepoint(connection, std::move(owned));
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), name_(std::move(other.name_)) {}

Savepoint::~Savepoint() {
  // An engine error that ended the whole transaction has taken the savepoint with it.
  if (connection_ != nullptr && connection_->in_transaction()) {
    rollback(*connection_, "ROLLBACK TO " + name_ + "; RELEASE " + name_);
  }
}

std::expected<void, Error> Savepoint::release() {
  if (connection_ == nullptr) {
    return std::unexpected(Error{Code::Invalid, "el savepoint ya terminó"});
  }
  if (auto done = connection_->execute_script("RELEASE " + name_); !done) {
    return std::unexpected(done.error());
  }
  connection_ = nullptr;
  return {};
}

}  // namespace qv::db
