// qv/db/writer_loop.hpp - the body of the "sqlite-writer" thread.
//
// Lives on: the "sqlite-writer" thread, which owns `connection` until the loop ends.
#pragma once

#include "qv/async/queue.hpp"
#include "qv/db/connection.hpp"
#include "qv/db/database.hpp"
#include "writer_options.hpp"

namespace qv::db::detail {

// Runs jobs one at a time in queue order until the queue is closed and empty, then closes the
// connection. The jobs queued together are taken off the queue in one go and share one
// transaction (see WriterOptions), each inside its own savepoint; each job is finished once its
// outcome is final. A job that
// throws is rolled back, logged "db.write_failed" {what, error} and dropped unfinished.
void run_writer(Connection connection, async::QueueReceiver<JobPtr> jobs, WriterOptions options);

}  // namespace qv::db::detail
