// qv/db/detail/write_job.hpp - the jobs the writer thread runs: awaited and detached writes.
//
// The writer runs each job inside a savepoint of a transaction it may share with the jobs queued
// after it, and tells the job how its group ended only once that is known, so an awaited write
// answers after its changes were committed. Included by database.hpp; not for direct use.
//
// Lives on: created on the caller's thread, then owned by the queue and the "sqlite-writer" thread.
// Errors: a job's answer is its operation's result, or the error that undid its changes.
#pragma once

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qv/async/oneshot.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/error.hpp"

namespace qv::db {

namespace detail {

template <class R>
inline constexpr bool kIsDbExpected = false;
template <class T>
inline constexpr bool kIsDbExpected<std::expected<T, Error>> = true;

}  // namespace detail

// An operation on a connection answering std::expected<T, qv::db::Error>.
template <class Op>
concept Operation = std::invocable<Op&, Connection&> &&
                    detail::kIsDbExpected<std::remove_cvref_t<std::invoke_result_t<Op&, Connection&>>>;

template <Operation Op>
using OperationResult = std::remove_cvref_t<std::invoke_result_t<Op&, Connection&>>;

namespace detail {

void log_write_failed(std::string_view what, const Error& error);

// One unit of work for the writer; `what` names it in the log.
class Job {
 public:
  explicit Job(std::string what) : what_(std::move(what)) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  virtual ~Job() = default;

  [[nodiscard]] const std::string& what() const { return what_; }

  // Runs the operation once; answers its error when it failed. May throw: the writer then drops
  // the job without finishing it, which leaves an awaited write unanswered.
  [[nodiscard]] virtual std::expected<void, Error> run(Connection& connection) = 0;

  // Called once, when the job's outcome is final. `undone` is null when the job's changes were
  // committed, otherwise what undid them (or kept the job from running). A failed operation keeps
  // its own error either way.
  virtual void finish(const Error* undone) = 0;

 private:
  std::string what_;
};

using JobPtr = std::unique_ptr<Job>;

// `Database::write`: the result goes back on a one-shot reply.
template <Operation Op>
class AwaitedJob final : public Job {
 public:
  using Result = OperationResult<Op>;

  AwaitedJob(Op op, async::OneshotSender<Result> reply)
      : Job("write"), op_(std::move(op)), reply_(std::move(reply)) {}

  std::expected<void, Error> run(Connection& connection) override {
    result_.emplace(op_(connection));
    if (!result_->has_value()) {
      return std::unexpected(result_->error());
    }
    return {};
  }

  void finish(const Error* undone) override {
    if (undone != nullptr && (!result_ || result_->has_value())) {
      reply_.send(std::unexpected(*undone));
    } else if (result_) {
      reply_.send(std::move(*result_));
    }
  }

 private:
  Op op_;
  async::OneshotSender<Result> reply_;
  std::optional<Result> result_;
};

// `Database::write_detached` and `write_critical`: a failure is logged "db.write_failed". With a
// `done`, it also learns `done(true)` once its changes are committed, `done(false)` when they were not.
template <Operation Op>
class DetachedJob final : public Job {
 public:
  DetachedJob(std::string what, Op op, std::function<void(bool committed)> done = {})
      : Job(std::move(what)), op_(std::move(op)), done_(std::move(done)) {}

  std::expected<void, Error> run(Connection& connection) override {
    auto result = op_(connection);
    if (!result) {
      failure_.emplace(result.error());
      return std::unexpected(std::move(result.error()));
    }
    return {};
  }

  void finish(const Error* undone) override {
    if (failure_) {
      log_write_failed(what(), *failure_);
    } else if (undone != nullptr) {
      log_write_failed(what(), *undone);
    }
    if (done_) done_(!failure_ && undone == nullptr);
  }

 private:
  Op op_;
  std::function<void(bool committed)> done_;
  std::optional<Error> failure_;
};

}  // namespace detail

}  // namespace qv::db
