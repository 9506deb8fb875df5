// ws_session.hpp - what the events WebSocket's upgrade hands to its session.
//
// Lives on: the connection's task.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/local_api/connected_games.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/http.hpp"
#include "qv/local_api/poll_query.hpp"
#include "qv/local_api/resolution.hpp"

namespace qv::async {
class Runtime;
}

namespace qv::local_api {

class LocalApiState;

struct WsContext {
  LocalApiState& state;
  async::Runtime& runtime;
  Resolution resolution;
  std::string key_sha256;
  std::vector<tiktok_decoder::EventKind> types;
  std::optional<Cursor> cursor;
  std::shared_ptr<GameFeedEntry> entry;
  ConnectedGames::Guard guard;  // the connection's count, released with the context
};

[[nodiscard]] boost::asio::awaitable<void> run_ws_session(UpgradeStream upgraded, std::shared_ptr<WsContext> context);

}  // namespace qv::local_api
