// qv/db/writer_loop.cpp - the writer thread: take a job, run it, drop it, repeat.
#include "writer_loop.hpp"

#include <exception>
#include <optional>

namespace qv::db::detail {

namespace {

// The job's transaction guard has already rolled back by the time the exception arrives here;
// dropping the job afterwards closes its reply unanswered, which its caller reads as
// WriterNoAnswer.
void run_one(Connection& connection, Job& job) noexcept {
  try {
    job.run(connection);
  } catch (const std::exception& failure) {
    log_write_failed(job.what, Error{Code::Storage, failure.what()});
  } catch (...) {
    log_write_failed(job.what, Error{Code::Storage, "excepción desconocida"});
  }
}

}  // namespace

void run_writer(Connection connection, async::QueueReceiver<Job> jobs) {
  while (std::optional<Job> job = jobs.blocking_recv()) {
    run_one(connection, *job);
  }
}

}  // namespace qv::db::detail
