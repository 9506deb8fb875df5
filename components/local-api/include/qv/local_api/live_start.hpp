// qv/local_api/live_start.hpp - a game's request to start the live: the port, the decision, the answer.
//
// `request_live_start` hands the request to the live-profiles service behind the `LiveStarter`
// slot (answering "disabled" while the slot is empty) and logs the outcome; `live_start_error` and
// `live_start_body` turn the outcome into the error or the answer body that POST "/v1/live/start"
// and the events WebSocket's "live.start.request" send. `live_start_handler` is the route.
//
// Lives on: any task.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/json/value.hpp"
#include "qv/local_api/error.hpp"
#include "qv/local_api/resolution.hpp"
#include "qv/local_api/router.hpp"

namespace qv::local_api {

class LocalApiState;
class KeyResolverService;

inline constexpr std::size_t kMaxRequestIdChars = 64;

struct LiveStartRequest {
  text::Uuid game_id;
  std::string game_name;
  GamePlatform platform = GamePlatform::None;
  std::string via;  // "http" or "ws"
};

namespace live_start {
struct Starting {
  friend bool operator==(const Starting&, const Starting&) = default;
};
struct AlreadyLive {
  std::optional<std::string> live_id;
  friend bool operator==(const AlreadyLive&, const AlreadyLive&) = default;
};
struct Disabled {
  friend bool operator==(const Disabled&, const Disabled&) = default;
};
struct Failed {
  std::string reason;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace live_start

using LiveStartOutcome = std::variant<live_start::Starting, live_start::AlreadyLive, live_start::Disabled,
                                      live_start::Failed>;

// The live-profiles service that decides whether and how the live starts.
class LiveStarter {
 public:
  virtual ~LiveStarter() = default;
  [[nodiscard]] virtual boost::asio::awaitable<LiveStartOutcome> start(LiveStartRequest request) = 0;
};

// Logs "local_api.live_start" (game_id, via, outcome) whenever the starter was asked.
[[nodiscard]] boost::asio::awaitable<LiveStartOutcome> request_live_start(LocalApiState& state,
                                                                         const Resolution& resolution,
                                                                         std::string via);
// Disabled and Failed are errors; Starting and AlreadyLive none.
[[nodiscard]] std::optional<LocalApiError> live_start_error(const LiveStartOutcome& outcome);
// {"live_id", "request_id", "status"} (in that order, which is also their byte order).
[[nodiscard]] json::Value live_start_body(const LiveStartOutcome& outcome,
                                                 const std::optional<std::string>& request_id);
// A text of 1 to 64 characters; anything else is none.
[[nodiscard]] std::optional<std::string> request_id_of(const json::Value* value);

// POST "/v1/live/start": the key, the body's request id, the decision, the answer.
[[nodiscard]] Handler live_start_handler(LocalApiState& state, KeyResolverService& keys);

}  // namespace qv::local_api
