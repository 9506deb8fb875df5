// qv/keys_inject/live_input.cpp - starting, feeding, flushing and stopping the input worker.
#include "qv/keys_inject/live_input.hpp"

#include <system_error>
#include <utility>

#include "qv/async/thread.hpp"
#include "qv/keys_inject/input_worker.hpp"
#include "realtime_priority.hpp"

namespace qv::keys_inject {

LiveInput::LiveInput(std::shared_ptr<InputShared> shared, async::QueueSender<InputJob> jobs, std::jthread thread)
    : shared_(std::move(shared)), jobs_(std::move(jobs)), thread_(std::move(thread)) {}

LiveInput::~LiveInput() {
  if (!shared_) {
    return;
  }
  shared_->flush_generation.fetch_add(1);
  cancel_input(*shared_);
  jobs_.close();
  if (thread_.joinable()) {
    thread_.join();
  }
  std::lock_guard lock(shared_->mutex);
  release_all(shared_->held);
}

Submit LiveInput::submit(InputJob job) {
  job.generation = shared_->flush_generation.load();
  switch (jobs_.try_send(std::move(job))) {
    case async::TrySend::Sent:
      return Submit::Accepted;
    case async::TrySend::Full:
      return Submit::Full;
    case async::TrySend::Closed:
      return Submit::Closed;
  }
  return Submit::Closed;
}

void LiveInput::cancel() { cancel_input(*shared_); }

void LiveInput::flush() { flush_input(*shared_); }

void flush_input(InputShared& shared) {
  shared.flush_generation.fetch_add(1);
  cancel_input(shared);
}

std::expected<LiveInput, std::string> spawn_live_input(std::unique_ptr<InputBackend> backend, InputReports reports,
                                                       std::shared_ptr<WorkerClock> clock) {
  auto shared = std::make_shared<InputShared>(std::move(backend));
  auto [tx, rx] = async::bounded<InputJob>(kInputQueueCapacity);
  try {
    auto thread = async::start_thread(
        "live-input", [shared, job_rx = std::move(rx), sink = std::move(reports), worker_clock = std::move(clock)]() mutable {
          detail::request_realtime_priority();
          run_input_worker(job_rx, sink, *shared, *worker_clock);
        });
    return LiveInput(std::move(shared), std::move(tx), std::move(thread));
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace qv::keys_inject
