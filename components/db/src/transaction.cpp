// qv/db/transaction.cpp - BEGIN/COMMIT/ROLLBACK and SAVEPOINT/RELEASE guards.
#include "qv/db/transaction.hpp"

#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::db {

namespace {

// Makes transactions and savepoints into scope guards. `begin` and `open` run the opening
// statement and return an object holding the connection; `commit` and `release` clear that pointer
// once their statement succeeds, and a destructor that still finds it set rolls back. Moving a
// guard passes this duty on, leaving the source with nothing to undo.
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

// Savepoint names go into the SQL unquoted, so only ASCII letters, digits and underscores pass,
// with no leading digit: "job_2" is accepted, "2job" refused at its first character.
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

// The statements run through `execute`, so each text is prepared once per connection.
std::expected<void, Error> run(Connection& connection, std::string_view sql) {
  if (auto done = connection.execute(sql); !done) {
    return std::unexpected(done.error());
  }
  return {};
}

// "<verb> <name>" for a savepoint statement, written into a buffer of the caller without
// allocating: savepoints open and close for every recorded event.
class SavepointSql {
 public:
  // The copies are unchecked: the verb may have at most 11 bytes and the name 64, which `open`
  // ensures through `is_identifier`. "RELEASE" with "job_2" gives 7 + 1 + 5 = 13 bytes.
  SavepointSql(std::string_view verb, std::string_view name) noexcept : size_(verb.size() + 1 + name.size()) {
    std::memcpy(text_.data(), verb.data(), verb.size());
    text_[verb.size()] = ' ';
    std::memcpy(text_.data() + verb.size() + 1, name.data(), name.size());
  }
  [[nodiscard]] std::string_view text() const noexcept { return {text_.data(), size_}; }

 private:
  // The subtraction drops the literal's terminator, leaving 11; the buffer is then 11 + 1 + 64 =
  // 76 bytes. A longer verb must be put here first.
  static constexpr std::size_t kLongestVerb = sizeof("ROLLBACK TO") - 1;
  std::array<char, kLongestVerb + 1 + kMaxSavepointNameBytes> text_{};
  std::size_t size_;
};

// A rollback that fails leaves the connection inside a transaction, which every later BEGIN would
// then report; the log says why.
void rollback(Connection& connection, std::initializer_list<std::string_view> statements) {
  for (const std::string_view sql : statements) {
    if (auto done = run(connection, sql); !done) {
      kLog.error("db.rollback_failed", {{"error", done.error().message()}});
      // Stopping matters for savepoints: a RELEASE after a failed ROLLBACK TO would keep the
      // changes meant to be undone.
      return;
    }
  }
}

}  // namespace

std::expected<Transaction, Error> Transaction::begin(Connection& connection, TransactionKind kind) {
  if (auto begun = run(connection, begin_sql(kind)); !begun) {
    return std::unexpected(begun.error());
  }
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  // The engine may already have rolled back by itself after an error, and a ROLLBACK outside a
  // transaction would only fail.
  if (connection_ != nullptr && connection_->in_transaction()) {
    rollback(*connection_, {"ROLLBACK"});
  }
}

std::expected<void, Error> Transaction::commit() {
  if (connection_ == nullptr) {
    return std::unexpected(Error{Code::Invalid, "la transacción ya terminó"});
  }
  if (auto done = run(*connection_, "COMMIT"); !done) {
    return std::unexpected(done.error());
  }
  // Cleared only after success, so when COMMIT fails and the transaction is still open, the caller
  // can commit again or let the destructor roll back.
  connection_ = nullptr;
  return {};
}

std::expected<Savepoint, Error> Savepoint::open(Connection& connection, std::string_view name) {
  if (!is_identifier(name)) {
    return std::unexpected(Error{Code::Invalid, "nombre de savepoint no válido"});
  }
  if (auto opened = run(connection, SavepointSql("SAVEPOINT", name).text()); !opened) {
    return std::unexpected(opened.error());
  }
  return Savepoint(connection, std::string(name));
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), name_(std::move(other.name_)) {}

Savepoint::~Savepoint() {
  // An engine error that ended the whole transaction has taken the savepoint with it.
  if (connection_ != nullptr && connection_->in_transaction()) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE must follow to
    // remove it. Both temporary buffers live until the full expression ends, which keeps the views
    // valid throughout the call.
    rollback(*connection_, {SavepointSql("ROLLBACK TO", name_).text(), SavepointSql("RELEASE", name_).text()});
  }
}

std::expected<void, Error> Savepoint::release() {
  if (connection_ == nullptr) {
    return std::unexpected(Error{Code::Invalid, "el savepoint ya terminó"});
  }
  if (auto done = run(*connection_, SavepointSql("RELEASE", name_).text()); !done) {
    return std::unexpected(done.error());
  }
  // From here the destructor does nothing; the released changes now belong to the enclosing
  // transaction or savepoint, if there is one, and share its fate.
  connection_ = nullptr;
  return {};
}

}  // namespace qv::db
