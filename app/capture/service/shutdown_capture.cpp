// capture/service/shutdown_capture.cpp - the bounded stop.
#include "capture/service/shutdown_capture.hpp"

#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "qv/async/notify.hpp"
#include "qv/async/select.hpp"
#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {

constexpr log::Target kLog{"capture"};

struct StopDone {
  async::Notify notify;
};

boost::asio::awaitable<void> stop_then_notify(CaptureService& service, std::shared_ptr<StopDone> done) {
  co_await service.stop_capture();
  done->notify.notify();
}

}  // namespace

boost::asio::awaitable<void> shutdown_capture(CaptureService& service, std::int64_t bound_ms) {
  async::Clock& clock = service.clock();
  const std::int64_t deadline = clock.mono_ms() + bound_ms;
  auto done = std::make_shared<StopDone>();
  boost::asio::co_spawn(service.executor(), stop_then_notify(service, done), boost::asio::detached);
  auto woke = co_await async::select(done->notify, async::Deadline{clock, deadline});
  if (woke.index() == 1) kLog.warn("capture.exit_stop_timeout");
}

}  // namespace qv::app::capture
