// fake_live/tests/fake_live_test.cpp - the fake TikTok site answered over real sockets.
#include "qv/testing/fake_live.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "qv/testing/webcast_encoder.hpp"

namespace qv::testing {
namespace fake_live_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

http::response<http::string_body> request(const FakeLive& site, http::verb verb, const std::string& target,
                                          const std::string& cookie = {}) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), site.port()));
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  if (!cookie.empty()) req.set(http::field::cookie, cookie);
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return response;
}

Json get_json(const FakeLive& site, const std::string& target, const std::string& cookie = {}) {
  return Json::parse(request(site, http::verb::get, target, cookie).body());
}

TEST(FakeLive, LoginSetsTheSessionCookieThatTheAccountProbeRecognises) {
  FakeLive site;
  site.set_account({"7001", "ana.live", "Ana"});
  EXPECT_EQ(get_json(site, "/passport/web/account/info/?aid=1459")["data"]["error_code"], 13);

  const auto login = request(site, http::verb::post, "/login");
  EXPECT_EQ(login.result_int(), 302u);
  const std::string set_cookie(login[http::field::set_cookie]);
  ASSERT_TRUE(site.session_token().has_value());
  EXPECT_TRUE(set_cookie.starts_with("sessionid=" + *site.session_token() + ";")) << set_cookie;

  const Json account = get_json(site, "/passport/web/account/info/?aid=1459", "tt=1; sessionid=" + *site.session_token());
  EXPECT_EQ(account["message"], "success");
  EXPECT_EQ(account["data"]["user_id_str"], "7001");
  EXPECT_EQ(account["data"]["username"], "ana.live");
  EXPECT_EQ(account["data"]["screen_name"], "Ana");
  EXPECT_EQ(get_json(site, "/passport/web/account/info/", "sessionid=stale")["data"]["error_code"], 13);
}

TEST(FakeLive, RoomLookupTellsLiveNotLiveAndUnknownHandles) {
  FakeLive site;
  site.set_live("ana.live", "7001", "7350000000000000001");
  site.set_offline("bea_2", "7002");
  const Json live = get_json(site, "/api-live/user/room?aid=1988&sourceType=54&uniqueId=ana%2Elive");
  EXPECT_EQ(live["data"]["user"], Json({{"id", "7001"}, {"uniqueId", "ana.live"}, {"status", 2},
                                        {"roomId", "7350000000000000001"}}));
  EXPECT_EQ(get_json(site, "/api-live/user/room?uniqueId=bea_2")["data"]["user"]["status"], 4);
  EXPECT_EQ(get_json(site, "/api-live/user/room?uniqueId=nobody")["statusCode"], 19881007);

  site.set_json("/api-live/user/room", 500, R"({"statusCode":1})");
  const auto scripted = request(site, http::verb::get, "/api-live/user/room?uniqueId=ana.live");
  EXPECT_EQ(scripted.result_int(), 500u);
  EXPECT_EQ(scripted.body(), R"({"statusCode":1})");
  EXPECT_EQ(request(site, http::verb::get, "/@ana.live/live").result_int(), 200u);
  EXPECT_EQ(request(site, http::verb::get, "/nothing").result_int(), 404u);
  EXPECT_EQ(site.requests().back().target, "/nothing");
}

TEST(FakeLive, WebcastSocketsGetTheOpeningFramesThenThePushedOnes) {
  FakeLive site;
  const std::string opening = webcast::msg_frame({{"WebcastChatMessage", webcast::chat_message({.content = "hola"})}});
  const std::string pushed = webcast::msg_frame({{"WebcastLikeMessage", webcast::like_message({.count = 3})}});
  site.set_opening_frames({opening});

  asio::io_context io;
  beast::websocket::stream<tcp::socket> ws(io);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), site.port()));
  ws.handshake("127.0.0.1", "/webcast/im/push/v2/?room_id=7");
  ASSERT_TRUE(site.wait_for_webcast_sockets(1));
  EXPECT_EQ(site.push_frame(pushed), 1u);

  for (const std::string* expected : {&opening, &pushed}) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    EXPECT_TRUE(ws.got_binary());
    EXPECT_EQ(beast::buffers_to_string(buffer.data()), *expected);
  }
  site.close_webcast_sockets();
  beast::flat_buffer buffer;
  beast::error_code ec;
  ws.read(buffer, ec);
  EXPECT_EQ(ec, beast::websocket::error::closed);
}

}  // namespace
}  // namespace fake_live_test
}  // namespace qv::testing
