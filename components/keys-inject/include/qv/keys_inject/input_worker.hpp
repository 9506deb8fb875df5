// qv/keys_inject/input_worker.hpp - the body of the "live-input" thread.
//
// `run_input_worker` takes jobs from the queue one at a time until it is closed and empty. A job
// is skipped when it was flushed, went stale, lacks the permission, finds the wrong application in
// front or an elevated one; otherwise its steps run at their offsets from one time origin (sleeps
// of at most 5 ms until 1 ms remains, then an active wait), each under the lock and after checking
// the cancel epoch again, so no key goes down after a cancel released everything. A failed step
// releases everything the job holds. When the queue closes, everything still held is released.
//
// Lives on: the "live-input" thread.
#pragma once

#include "qv/async/queue.hpp"
#include "qv/keys_inject/input_job.hpp"
#include "qv/keys_inject/input_shared.hpp"
#include "qv/keys_inject/worker_clock.hpp"

namespace qv::keys_inject {

void run_input_worker(async::QueueReceiver<InputJob>& jobs, const InputReports& reports, InputShared& shared,
                      WorkerClock& clock);

}  // namespace qv::keys_inject
