// standins/live_standin.cpp - the stand-in site, its live, and the thread that feeds the live.
#include "live_standin.hpp"

#include "event_mix.hpp"
#include "qv/testing/webcast_encoder.hpp"

namespace qv::testing::standins {

LiveStandin::LiveStandin(LiveSetup setup) : setup_(std::move(setup)) {
  site_.set_account({setup_.owner_id, setup_.handle, "Rosa"});
  site_.set_live(setup_.handle, setup_.owner_id, setup_.room_id);
  site_.set_json("/webcast/gift/list/", 200, EventMix::gift_list_json());
  pusher_ = std::thread([this] { push_loop(); });
}

LiveStandin::~LiveStandin() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  pusher_.join();
}

void LiveStandin::push_loop() {
  EventMix mix(std::stoll(setup_.room_id), setup_.seed);
  std::unique_lock lock(mutex_);
  while (!stop_.wait_for(lock, setup_.tick, [this] { return stopping_; })) {
    lock.unlock();
    // Frames go only to open sockets; without a viewer the live pauses where it is.
    std::vector<webcast::BatchMessage> batch = mix.next_batch();
    if (!batch.empty()) static_cast<void>(site_.push_frame(webcast::msg_frame(batch)));
    lock.lock();
  }
}

}  // namespace qv::testing::standins
