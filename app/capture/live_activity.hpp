// capture/live_activity.hpp - the watched "a live is being captured" flag.
//
// The capture UI feed sets it when lives start and end; the update service watches it to defer
// installs during a live. Setting the value it already holds notifies nobody. Copies share one
// flag; whoever asks for it first creates it.
//
// Lives on: any thread; `set` is a short compare-and-send under a mutex.
#pragma once

#include <memory>
#include <mutex>

#include "qv/async/watch.hpp"

namespace qv::app::capture {

class LiveActivity {
 public:
  LiveActivity();

  void set(bool active);
  [[nodiscard]] bool get() const;
  // A receiver that counts the current value as seen.
  [[nodiscard]] async::WatchReceiver<bool> subscribe() const;

 private:
  struct Shared {
    Shared() : sender(async::watch<bool>(false).first) {}
    std::mutex mutex;  // makes the compare and the send one step
    async::WatchSender<bool> sender;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace qv::app::capture
