// qv/db/writer_loop.hpp - the body of the "sqlite-writer" thread.
//
// Lives on: the "sqlite-writer" thread, which owns `connection` until the loop ends.
#pragma once

#include "qv/async/queue.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/database.hpp"

namespace qv::db::detail {

// Runs jobs one at a time in queue order until the queue is closed and empty, then closes the
// connection. A job that throws is logged "db.write_failed" {what, error} and the loop goes on.
void run_writer(Connection connection, async::QueueReceiver<Job> jobs);

}  // namespace qv::db::detail
