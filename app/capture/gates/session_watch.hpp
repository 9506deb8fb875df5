// capture/gates/session_watch.hpp - what the capture gates see of the user's session.
//
// The gates need only whether a user is fully signed in and which user it is. `SessionWatch` is
// that view of the session store: the current state, and a wait for the next change (intermediate
// states may be skipped; nothing once the store's publisher is gone). `MappedSessionWatch` adapts
// any watch channel, such as the session store's, with a function that maps its values.
//
// Lives on: the task of the gate that owns it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/watch.hpp"

namespace qv::app::capture {

struct SessionView {
  enum class Phase : std::uint8_t { LoggedOut, PasswordChangeRequired, Authenticated };

  Phase phase = Phase::LoggedOut;
  std::optional<std::string> user_id;  // present in both signed-in phases

  friend bool operator==(const SessionView&, const SessionView&) = default;
};

class SessionWatch {
 public:
  virtual ~SessionWatch() = default;
  // The current state, now counted as seen.
  [[nodiscard]] virtual SessionView current() = 0;
  // The next state not yet seen; nothing once the publisher is gone.
  [[nodiscard]] virtual boost::asio::awaitable<std::optional<SessionView>> changed() = 0;
};

template <class T, class Map>
class MappedSessionWatch final : public SessionWatch {
 public:
  MappedSessionWatch(async::WatchReceiver<T> receiver, Map map) : receiver_(std::move(receiver)), map_(std::move(map)) {}

  [[nodiscard]] SessionView current() override { return map_(receiver_.get()); }
  [[nodiscard]] boost::asio::awaitable<std::optional<SessionView>> changed() override {
    std::optional<T> next = co_await receiver_.changed();
    if (!next) co_return std::nullopt;
    co_return map_(*next);
  }

 private:
  async::WatchReceiver<T> receiver_;
  Map map_;
};

}  // namespace qv::app::capture
