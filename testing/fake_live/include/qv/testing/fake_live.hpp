// qv/testing/fake_live.hpp - a small local site on 127.0.0.1 standing in for the TikTok web.
//
// It serves what the agent's Chrome page uses: the home page, a login page whose form sets the
// session cookie "sessionid", profile pages "/@<handle>" and live pages "/@<handle>/live" whose
// script opens the webcast WebSocket "/webcast/im/push/v2/?room_id=<room>" on the same site, and
// the JSON endpoints the capture probes fetch from inside the page:
//
//   qv::testing::FakeLive site;
//   site.set_account({"7001", "ana.live", "Ana"});        // who the login form signs in
//   site.set_live("ana.live", "7001", "7350000000000000001");
//   site.set_opening_frames({webcast::msg_frame({{"WebcastChatMessage", chat}})});
//   ... Chrome opens site.base_url() + "/@ana.live/live" ...
//   site.wait_for_webcast_sockets(1);
//   site.push_frame(webcast::msg_frame({{"WebcastGiftMessage", gift}}));
//
// Built-in answers: "/api-live/user/room?uniqueId=<h>" says live (status 2 with the room id), not
// live (status 4) or unknown (statusCode 19881007); "/passport/web/account/info/" answers the
// account while the request carries the session cookie the login set, otherwise error_code 13.
// `set_json` replaces the answer of any path (the gift list "/webcast/gift/list/" has none built
// in). Frames are sent as binary WebSocket messages, exactly as given.
//
// Lives on: the site runs on a thread of its own; every method is safe from any thread.
// Destroying the site closes its WebSockets and drops every connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::testing {

struct LiveAccount {
  std::string user_id;    // digits
  std::string unique_id;  // the handle
  std::string nickname;
};

struct SiteRequest {
  std::string method;
  std::string target;  // path and query
  std::string cookie;  // the Cookie header, empty when absent
};

class FakeLive {
 public:
  FakeLive();
  ~FakeLive();
  FakeLive(const FakeLive&) = delete;
  FakeLive& operator=(const FakeLive&) = delete;

  // "http://127.0.0.1:<port>": the TikTok web origin to give the agent.
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::uint16_t port() const;

  void set_account(LiveAccount account);
  // `unique_id` is live in `room_id`; `user_id` is its owner's numeric id.
  void set_live(std::string unique_id, std::string user_id, std::string room_id);
  // `unique_id` exists but is not live.
  void set_offline(std::string unique_id, std::string user_id);
  // Answers GET `path` (compared without the query) with `status` and the JSON `body`.
  void set_json(std::string path, unsigned status, std::string body);

  // Frames sent, in order, to every webcast socket as it opens.
  void set_opening_frames(std::vector<std::string> frames);
  // Sends a frame to every open webcast socket; returns how many sockets it went to.
  std::size_t push_frame(std::string frame);
  // Blocks until `count` webcast sockets have opened since the start; false when `limit` passes.
  [[nodiscard]] bool wait_for_webcast_sockets(std::size_t count,
                                              std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // Starts the close handshake on every open webcast socket.
  void close_webcast_sockets();

  // Every HTTP request so far (WebSocket upgrades included), in arrival order.
  [[nodiscard]] std::vector<SiteRequest> requests() const;
  // The value of the session cookie the login form set last, if it was used.
  [[nodiscard]] std::optional<std::string> session_token() const;

  struct State;

 private:
  struct Server;
  std::shared_ptr<State> state_;
  std::unique_ptr<Server> server_;  // owns the io_context; the connections share only `state_`
};

}  // namespace qv::testing
