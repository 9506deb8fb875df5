// standins/live_standin.hpp - the TikTok web stand-in with one live that never runs dry.
//
// The FakeLive site with a signed-in TikTok account for its login form and the live
// "@<handle>/live" in one room; while any webcast socket is open, a pusher thread sends one frame
// of the EventMix every `tick`, so an observer capture of the handle shows a steady flow.
//
// Lives on: the pusher thread owns the mix; the site runs on its own thread; stop by destroying.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "qv/testing/fake_live.hpp"

namespace qv::testing::standins {

struct LiveSetup {
  std::string handle = "rosa.live";
  std::string owner_id = "7001";
  std::string room_id = "7350000000000000001";
  std::uint64_t seed = 1;
  std::chrono::milliseconds tick{400};
};

class LiveStandin {
 public:
  explicit LiveStandin(LiveSetup setup);
  ~LiveStandin();
  LiveStandin(const LiveStandin&) = delete;
  LiveStandin& operator=(const LiveStandin&) = delete;

  [[nodiscard]] std::string base_url() const { return site_.base_url(); }
  [[nodiscard]] const std::string& handle() const { return setup_.handle; }

 private:
  void push_loop();

  LiveSetup setup_;
  FakeLive site_;
  std::mutex mutex_;  // guards stopping_
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread pusher_;
};

}  // namespace qv::testing::standins
