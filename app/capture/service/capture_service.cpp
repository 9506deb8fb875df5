// capture/service/capture_service.cpp - start, stop and status of the one capture session.
#include "capture/service/capture_service.hpp"

#include <utility>
#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "capture/runner/unique_id.hpp"
#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

using tiktok_capture::CaptureErrorCode;
using tiktok_capture::CaptureState;
using tiktok_capture::CaptureStatus;

constexpr log::Target kLog{"capture"};

CaptureError error_of(CaptureErrorCode code) { return CaptureError{code, {}, {}}; }

}  // namespace

CaptureService::CaptureService(CaptureServiceOptions options)
    : options_(std::move(options)), clock_(*options_.clock) {}

boost::asio::awaitable<std::expected<CaptureStatus, CaptureError>> CaptureService::start(StartCaptureRequest request) {
  async::MutexGuard guard = co_await slot_mutex_.lock();
  if (slot_ && !slot_->task.done()) co_return std::unexpected(error_of(CaptureErrorCode::AlreadyRunning));

  const bool observer = request.mode == CaptureMode::Observer;
  std::optional<std::string> unique_id;
  if (observer) {
    if (!options_.gate.observer_allowed()) co_return std::unexpected(error_of(CaptureErrorCode::ObserverNotAllowed));
    unique_id = normalize_unique_id(request.unique_id.value_or(""));
    if (!unique_id) co_return std::unexpected(error_of(CaptureErrorCode::InvalidUniqueId));
  }
  switch (options_.gate.admit(unique_id.has_value())) {
    case Admission::Admit:
      break;
    case Admission::RefuseOwnLive:
      co_return std::unexpected(error_of(CaptureErrorCode::OwnLiveNotAllowed));
    case Admission::RefuseObserver:
      co_return std::unexpected(error_of(CaptureErrorCode::ObserverNotAllowed));
  }

  auto chrome = options_.locate_chrome();
  if (!chrome) {
    CaptureStatus ended;
    ended.state = CaptureState::Ended;
    ended.last_error = "chrome_not_found";
    ended.observer = observer;
    set_last(ended, nullptr);
    co_await publish_bounded(std::move(ended));
    co_return std::unexpected(CaptureError::chrome_not_found(std::move(chrome.error())));
  }

  CaptureStatus first;
  first.state = CaptureState::Launching;
  first.observer = observer;
  RunnerContext context;
  context.settings = options_.settings;
  context.settings.launch.chrome_path = std::move(*chrome);
  context.ports = options_.ports;
  context.observer = observer;
  context.unique_id = std::move(unique_id);
  context.bus = options_.bus;
  context.status = std::make_shared<StatusCell>(first);
  context.methods = methods_;
  context.clock = &clock_;

  auto [stop_tx, stop_rx] = async::bounded<bool>(1);
  std::shared_ptr<StatusCell> cell = context.status;
  RunnerTask task = RunnerTask::spawn(options_.executor, capture_runner_task(std::move(context), std::move(stop_rx)));
  slot_.emplace(Session{std::move(stop_tx), cell, std::move(task)});
  set_last(first, std::move(cell), std::move(request));
  co_return first;
}

boost::asio::awaitable<CaptureStatus> CaptureService::stop() {
  stop_requests_.fetch_add(1);
  (void)cancel_login();
  std::optional<Session> session;
  {
    async::MutexGuard guard = co_await slot_mutex_.lock();
    session = std::exchange(slot_, std::nullopt);
  }
  if (!session) {
    CaptureStatus last = status();
    last.state = CaptureState::Idle;
    set_last(last, nullptr);
    co_return last;
  }

  (void)session->stop.try_send(true);
  const bool ended = co_await session->task.wait_for(clock_, options_.stop_grace_ms);
  if (!ended) {
    kLog.warn("capture.stop_aborted");
    session->task.abort();
    const bool unwound = co_await session->task.wait_for(clock_, options_.stop_grace_ms);
    (void)unwound;  // the cell's snapshot is used either way
  }
  CaptureStatus final_status = session->task.result().value_or(session->status->get());
  if (final_status.state != CaptureState::Idle) {
    final_status.state = CaptureState::Idle;
    CaptureStatus published = final_status;
    co_await publish_bounded(std::move(published));
  }
  session->status->set(final_status);
  set_last(final_status, nullptr);
  co_return final_status;
}

CaptureStatus CaptureService::status() const {
  std::lock_guard lock(status_mutex_);
  return running_status_ ? running_status_->get() : last_status_;
}

std::optional<StartCaptureRequest> CaptureService::running_request() const {
  std::lock_guard lock(status_mutex_);
  if (!running_status_) return std::nullopt;
  const CaptureState state = running_status_->get().state;
  if (state == CaptureState::Idle || state == CaptureState::Ended) return std::nullopt;
  return running_request_;
}

boost::asio::awaitable<void> CaptureService::stop_capture() {
  const CaptureStatus final_status = co_await stop();
  (void)final_status;
}

boost::asio::awaitable<void> CaptureService::publish_bounded(CaptureStatus status) {
  using namespace boost::asio::experimental::awaitable_operators;
  tiktok_capture::CaptureEvent message(std::move(status));
  const auto finished = co_await (options_.bus.publish(std::move(message)) || clock_.sleep_for(options_.publish_bound_ms));
  if (finished.index() == 1) kLog.warn("capture.publish_timeout");
}

void CaptureService::set_last(CaptureStatus status, std::shared_ptr<StatusCell> running,
                              std::optional<StartCaptureRequest> request) {
  std::lock_guard lock(status_mutex_);
  last_status_ = std::move(status);
  running_status_ = std::move(running);
  running_request_ = std::move(request);
}

}  // namespace qv::app::capture
