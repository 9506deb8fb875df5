// fake_live/src/site_state.hpp - what the fake TikTok site knows and who is connected (private).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/async/queue.hpp"
#include "qv/testing/fake_live.hpp"

namespace qv::testing {

struct Handle {
  std::string user_id;
  std::optional<std::string> room_id;  // live when present
};

struct JsonAnswer {
  unsigned status = 200;
  std::string body;
};

// One message for a webcast socket: a binary frame, or the close handshake.
struct SocketMessage {
  bool close = false;
  std::string frame;
};

struct FakeLive::State {
  std::uint16_t port = 0;

  mutable std::mutex mutex;  // guards everything below
  mutable std::condition_variable changed;
  std::optional<LiveAccount> account;
  std::map<std::string, Handle> handles;
  std::map<std::string, JsonAnswer> json;
  std::vector<std::string> opening_frames;
  std::vector<SiteRequest> requests;
  std::optional<std::string> session_token;
  std::uint64_t next_token = 1;
  std::vector<async::QueueSender<SocketMessage>> sockets;  // open webcast sockets
  std::size_t sockets_opened = 0;
  std::size_t sockets_ended = 0;
  // Set once the site is being destroyed: a webcast socket opened after that is not registered,
  // so no sender of its writer outlives the io_context the writer waits on.
  bool closing = false;
};

// An answer of the site.
struct Page {
  unsigned status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The site's answer to one plain HTTP request (mutex not held; takes it itself).
[[nodiscard]] Page answer(FakeLive::State& state, const std::string& method, const std::string& target,
                          const std::string& cookie);

}  // namespace qv::testing
