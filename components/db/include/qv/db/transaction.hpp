// qv/db/transaction.hpp - guards that make a group of statements atomic.
//
// A `Transaction` runs BEGIN and, unless `commit()` succeeded, ROLLBACK when it goes out of scope;
// it is for connections that run outside the writer's jobs (migrations, a connection a component
// opens for itself). Inside a write job, which already runs in the writer's transaction, a
// `Savepoint` makes a smaller group atomic: unless `release()` succeeded, its destructor rolls back
// to the savepoint and releases it, leaving the surrounding transaction alive. Both roll back when
// an exception leaves their scope.
//
//   auto savepoint = Savepoint::open(connection, "rules_state");
//   if (!savepoint) return std::unexpected(savepoint.error());
//   ... statements ...
//   return savepoint->release();
//
// Lives on: the thread that uses the connection; a guard must not outlive its connection.
// Errors: qv::db::Error (Code::Storage with the engine's message; Code::Invalid for a savepoint
// name that is not a plain identifier).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qv/db/connection.hpp"
#include "qv/db/error.hpp"

namespace qv::db {

enum class TransactionKind : std::uint8_t {
  Deferred,   // BEGIN DEFERRED: locks are taken by the first statement that needs them
  Immediate,  // BEGIN IMMEDIATE: takes the write lock at once (waiting up to the busy time-out)
  Exclusive,  // BEGIN EXCLUSIVE
};

class Transaction {
 public:
  [[nodiscard]] static std::expected<Transaction, Error> begin(Connection& connection,
                                                               TransactionKind kind = TransactionKind::Deferred);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // COMMIT. When it fails the transaction is still open and the destructor rolls it back.
  [[nodiscard]] std::expected<void, Error> commit();

 private:
  explicit Transaction(Connection& connection) noexcept : connection_(&connection) {}

  Connection* connection_;  // null once committed or moved from
};

class Savepoint {
 public:
  // `name` is written into the SQL, so it must be a fixed identifier of the code:
  // [A-Za-z_][A-Za-z0-9_]*, at most 64 bytes; anything else is refused before the engine sees it.
  [[nodiscard]] static std::expected<Savepoint, Error> open(Connection& connection, std::string_view name);

  Savepoint(Savepoint&& other) noexcept;
  Savepoint& operator=(Savepoint&&) = delete;
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint();

  // RELEASE: keeps the changes as part of the surrounding transaction.
  [[nodiscard]] std::expected<void, Error> release();

 private:
  Savepoint(Connection& connection, std::string name) noexcept : connection_(&connection), name_(std::move(name)) {}

  Connection* connection_;  // null once released or moved from
  std::string name_;
};

}  // namespace qv::db
