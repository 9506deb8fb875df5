// qv/db/detail/write_job.hpp - the jobs the writer thread runs: awaited and detached writes.
//
// The writer runs each job inside a savepoint of a transaction it may share with the jobs queued
// after it, and tells the job how its group ended only once that is known, so an awaited write
// answers after its changes were committed. Included by database.hpp; not for direct use.
//
// Lives on: created on the caller's thread, then owned by the queue and the "sqlite-writer" thread.
// Errors: a job's answer is its operation's result, or the error that undid its changes.
#pragma once

#include <atomic>
#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/detail/wait_list.hpp"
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

  // What the writer's handle does when it lets go of the job: by default, destroy it.
  virtual void drop() noexcept { delete this; }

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

struct DropJob {
  void operator()(Job* job) const noexcept { job->drop(); }
};

// The queue's and the writer's handle on a job.
using JobPtr = std::unique_ptr<Job, DropJob>;

// `Database::write`: one object is the job and its reply, shared by the writer's handle and the
// awaiting task's (`AwaitedReply`), and freed by whichever lets go last, normally the awaiting
// task, on the thread that made it. The writer answers by storing the result and setting the
// signal, without a lock; a job the writer lets go without finishing it answers nothing.
template <Operation Op>
class AwaitedJob final : public Job {
 public:
  using Result = OperationResult<Op>;

  explicit AwaitedJob(Op op) : Job("write"), op_(std::move(op)) {}

  std::expected<void, Error> run(Connection& connection) override {
    result_.emplace(op_(connection));
    if (!result_->has_value()) {
      return std::unexpected(result_->error());
    }
    return {};
  }

  void finish(const Error* undone) override {
    if (undone != nullptr && (!result_ || result_->has_value())) {
      result_.emplace(std::unexpected(*undone));
    }
    answer();
  }

  void drop() noexcept override {
    if (!answered_) {
      result_.reset();
      answer();
    }
    release();
  }

  // The awaiting side, once `answered()` completed: the answer, or none when there was none.
  [[nodiscard]] boost::asio::awaitable<void> answered() { return signal_.wait(); }
  [[nodiscard]] bool is_answered() const noexcept { return signal_.is_set(); }
  [[nodiscard]] std::optional<Result> take_answer() { return std::move(result_); }

  // One of the two handles lets go.
  void release() noexcept {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
    }
  }

 private:
  void answer() noexcept {
    answered_ = true;
    signal_.set();
  }

  Op op_;
  std::optional<Result> result_;
  bool answered_ = false;  // the writer's side only
  async::detail::OnceSignal signal_;
  std::atomic<int> references_{2};
};

template <Operation Op>
struct ReleaseReply {
  void operator()(AwaitedJob<Op>* job) const noexcept { job->release(); }
};

// The awaiting task's handle on its job.
template <Operation Op>
using AwaitedReply = std::unique_ptr<AwaitedJob<Op>, ReleaseReply<Op>>;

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
