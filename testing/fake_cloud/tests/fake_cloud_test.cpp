// Tests of the fake cloud's scripting: matching, answer sequences, the default 404, delays and
// the record of received requests, through a plain synchronous HTTP client; and the responder and
// admission of its WebSocket and long-poll endpoints.
#include "qv/testing/fake_cloud.hpp"

#include <gtest/gtest.h>

#include "qv/testing/fake_cloud_ws.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <string>
#include <vector>

namespace qv::testing {
namespace fake_cloud_test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// One keep-alive connection to the fake cloud.
class Client {
 public:
  // Connects at once and throws if that fails. Later calls are synchronous, so `io_` is never run
  // by hand.
  explicit Client(std::uint16_t port) : stream_(io_) {
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  // Sends one request and blocks until its whole response is read; a network or parse error throws
  // `boost::system::system_error`. An empty `range` sends no Range header.
  http::response<http::string_body> send(http::verb method, std::string target, std::string body = {},
                                         std::string range = {}) {
    // 11 means HTTP/1.1, where connections stay open by default; that lets one client send several
    // requests in a row.
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.set("X-Test", "yes");
    if (!range.empty()) request.set(http::field::range, range);
    request.body() = std::move(body);
    request.prepare_payload();
    http::write(stream_, request);
    http::response<http::string_body> response;
    // `buffer_` is a member because a read may take in bytes past the end of this response, and
    // the next call has to start with them.
    http::read(stream_, buffer_, response);
    return response;
  }

 private:
  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

// The route is given without a query, yet it takes a request that has one. The record keeps the
// whole target, while `path()` drops the query.
TEST(FakeCloud, AnswersAsScriptedAndRecordsTheRequest) {
  FakeCloud cloud;
  cloud.on("POST", "/v1/things").reply(201, R"({"id":1})").header("ETag", "\"v1\"");
  Client client(cloud.port());
  const auto response = client.send(http::verb::post, "/v1/things?x=1", R"({"name":"a"})");

  EXPECT_EQ(response.result_int(), 201u);
  EXPECT_EQ(response.body(), R"({"id":1})");
  EXPECT_EQ(response[http::field::etag], "\"v1\"");
  // The script sets no content type, so this is the default one.
  EXPECT_EQ(response[http::field::content_type], "application/json");

  const std::vector<RecordedRequest> seen = cloud.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/things?x=1");
  EXPECT_EQ(seen[0].path(), "/v1/things");
  EXPECT_EQ(seen[0].body, R"({"name":"a"})");
  // Sent as "X-Test" and looked up in lower case: header names match without regard to case.
  EXPECT_EQ(seen[0].header("x-test"), "yes");
  EXPECT_EQ(seen[0].header("missing"), std::nullopt);
  EXPECT_EQ(seen[0].connection, 1u);
}

// An answer without `times` is given once, or for ever if it is the route's last. So "/flaky"
// gives 503, 503, then 200 from there on, and "/pair" gives 500 once and then 204. `times(1)` on
// the only answer of "/limited" takes away that endless repeat, and the second request falls
// through to the 404.
TEST(FakeCloud, AnswerSequencesAndTheDefault404) {
  FakeCloud cloud;
  cloud.on("GET", "/flaky").reply(503).times(2).reply(200, "{}");
  cloud.on("GET", "/limited").reply(200, "{}").times(1);
  cloud.on("GET", "/pair").reply(500).reply(204);
  Client client(cloud.port());

  const auto status = [&](const std::string& target) { return client.send(http::verb::get, target).result_int(); };
  EXPECT_EQ(status("/flaky"), 503u);
  EXPECT_EQ(status("/flaky"), 503u);
  EXPECT_EQ(status("/flaky"), 200u);
  EXPECT_EQ(status("/flaky"), 200u);  // the last answer repeats
  EXPECT_EQ(status("/limited"), 200u);
  EXPECT_EQ(status("/limited"), 404u);  // used up
  EXPECT_EQ(status("/pair"), 500u);
  EXPECT_EQ(status("/pair"), 204u);
  EXPECT_EQ(status("/pair"), 204u);

  const auto unknown = client.send(http::verb::get, "/nowhere");
  EXPECT_EQ(unknown.result_int(), 404u);
  EXPECT_EQ(unknown.body(), R"({"error":{"code":"COMMON_NOT_FOUND"}})");
  EXPECT_EQ(client.send(http::verb::post, "/flaky").result_int(), 404u);  // another method
}

// "cursor=1" has no route of its own and falls back to the one matching by path, where the later
// registration replaces the earlier. "cursor=2" equals a route's whole target and gets that
// route's answer.
TEST(FakeCloud, MatchingByPathOrWholeTargetAndTheLatestRouteWins) {
  FakeCloud cloud;
  cloud.on("GET", "/v1/list").reply(200, "old");
  cloud.on("GET", "/v1/list").reply(200, "new");
  cloud.on("GET", "/v1/list?cursor=2").reply(200, "page2");
  Client client(cloud.port());

  EXPECT_EQ(client.send(http::verb::get, "/v1/list").body(), "new");
  EXPECT_EQ(client.send(http::verb::get, "/v1/list?cursor=1").body(), "new");
  EXPECT_EQ(client.send(http::verb::get, "/v1/list?cursor=2").body(), "page2");

  Client second(cloud.port());
  EXPECT_EQ(second.send(http::verb::get, "/v1/list").body(), "new");
  const std::vector<RecordedRequest> seen = cloud.requests();
  // Connections are numbered from 1 in the order they are made. The first three requests share the
  // first client's connection; the fourth comes from `second`.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].connection, 1u);  // kept alive
  EXPECT_EQ(seen[3].connection, 2u);
}

// The star stands for what follows the slash, so neither "/v1/items" nor "/v1/itemsx/1" matches.
// "/v1/items/special" fits both routes and goes to the one registered later.
TEST(FakeCloud, ARouteEndingInAStarTakesEveryPathBelowIt) {
  FakeCloud cloud;
  cloud.on("GET", "/v1/items/*").reply(200, "item");
  cloud.on("GET", "/v1/items/special").reply(200, "special");
  Client client(cloud.port());

  EXPECT_EQ(client.send(http::verb::get, "/v1/items/7?x=1").body(), "item");
  EXPECT_EQ(client.send(http::verb::get, "/v1/items/a%2Fb").body(), "item");
  EXPECT_EQ(client.send(http::verb::get, "/v1/items/special").body(), "special");
  EXPECT_EQ(client.send(http::verb::get, "/v1/items").result_int(), 404u);
  EXPECT_EQ(client.send(http::verb::get, "/v1/itemsx/1").result_int(), 404u);
}

// The plain 503 is used up by the first request, so the function first runs for the second one.
// Being the last answer, it repeats, and it is called anew each time: "ok" gives 200 and "no"
// gives 422.
TEST(FakeCloud, ComputedAnswersSeeTheirRequestAndTakeTheirTurnInTheSequence) {
  FakeCloud cloud;
  cloud.on("POST", "/v1/echo").reply(503).reply_with([](const RecordedRequest& request) {
    return ComputedReply{request.body == "ok" ? 200u : 422u, "{\"got\":\"" + request.body + "\"}",
                         {{"ETag", "\"" + request.body + "\""}}};
  }).header("Cache-Control", "no-cache");
  Client client(cloud.port());
  EXPECT_EQ(client.send(http::verb::post, "/v1/echo", "ok").result_int(), 503u);
  const auto accepted = client.send(http::verb::post, "/v1/echo", "ok");
  EXPECT_EQ(accepted.result_int(), 200u);
  EXPECT_EQ(accepted.body(), R"({"got":"ok"})");
  EXPECT_EQ(accepted[http::field::content_type], "application/json");
  EXPECT_EQ(accepted[http::field::etag], "\"ok\"") << "a computed answer's own header";
  EXPECT_EQ(accepted[http::field::cache_control], "no-cache");
  EXPECT_EQ(client.send(http::verb::post, "/v1/echo", "no").result_int(), 422u);  // the last answer repeats
  EXPECT_EQ(cloud.requests().size(), 3u);
}

TEST(FakeCloud, DelaysAreRealWaitsBeforeTheAnswer) {
  FakeCloud cloud;
  cloud.on("GET", "/slow").reply(200, "{}").delay_ms(150);
  Client client(cloud.port());
  // The clock starts before the request is sent, and only a lower bound is checked, so a slow
  // machine cannot fail the test.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.send(http::verb::get, "/slow").result_int(), 200u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST(FakeCloud, WaitingForRequests) {
  FakeCloud cloud;
  Client client(cloud.port());
  // No route is scripted, so this is answered with the default 404, but it still counts as a
  // received request. The wait for a second one has to run into its 20 ms limit.
  static_cast<void>(client.send(http::verb::get, "/a"));
  EXPECT_TRUE(cloud.wait_for_requests(1));
  EXPECT_FALSE(cloud.wait_for_requests(2, std::chrono::milliseconds(20)));
}

TEST(FakeCloud, ScriptingAnAnswerDetailBeforeAReplyIsAMistake) {
  FakeCloud cloud;
  // `times` changes the answer added last, and here the route has none yet.
  EXPECT_THROW(cloud.on("GET", "/x").times(2), std::logic_error);
}

TEST(FakeCloud, ServesByteRanges) {
  FakeCloud cloud;
  cloud.on("GET", "/file").reply_ranged("0123456789");
  Client client(cloud.port());
  struct Case {
    std::string range;
    unsigned status;
    std::string body;
    std::string content_range;
  };
  // The content is 10 bytes, at offsets 0 to 9. "bytes=4-" therefore gives the six bytes 4 to 9,
  // and "bytes=10-" starts one past the end and gets 416 with only the total size. Without a Range
  // header the answer is a plain 200, and the absent Content-Range reads as an empty string.
  for (const Case& c : {Case{"", 200, "0123456789", ""}, Case{"bytes=4-", 206, "456789", "bytes 4-9/10"},
                        Case{"bytes=10-", 416, "", "bytes */10"}}) {
    const auto response = client.send(http::verb::get, "/file", {}, c.range);
    EXPECT_EQ(response.result_int(), c.status) << c.range;
    EXPECT_EQ(response.body(), c.body) << c.range;
    EXPECT_EQ(std::string(response[http::field::content_range]), c.content_range) << c.range;
  }
}

TEST(FakeCloud, StallsAndCutsBodies) {
  FakeCloud cloud;
  // The stall sends "ab", pauses 50 ms and sends the rest, so the client still gets the whole body
  // and only the timing differs.
  cloud.on("GET", "/stall").reply(200, "abcdef").stall_after(2, 50);
  cloud.on("GET", "/cut").reply(200, "abcdef").cut_after(2);
  Client client(cloud.port());
  EXPECT_EQ(client.send(http::verb::get, "/stall").body(), "abcdef");
  // The cut body ends before its announced length, so the client's read fails and throws. It gets
  // a client of its own because that connection cannot be used again.
  Client other(cloud.port());
  EXPECT_THROW(other.send(http::verb::get, "/cut"), boost::system::system_error);
}

// The function returns 1000 bytes for each offset, and the announced size is 70,001. Pieces 0 to
// 69 make 70,000 bytes, and piece 70 is cut to its first byte. The body text "ignored" is not
// sent, since `generated` takes its place.
TEST(FakeCloud, GeneratedBodiesAreMadeWhileSentAndCutToTheirSize) {
  FakeCloud cloud;
  cloud.on("GET", "/made").reply_with([](const RecordedRequest&) {
    ComputedReply reply{200, "ignored", {{"Content-Type", "text/csv"}}};
    // The letter follows from the offset alone: 69,000 gives 69 % 26 = 17, 'r', and 70,000 gives
    // 70 % 26 = 18, 's'. A piece that was repeated, skipped or cut wrongly would change the last
    // two letters or the size.
    reply.generated = GeneratedBody{70'001, [](std::uint64_t offset) {
                                      return std::string(1000, static_cast<char>('a' + (offset / 1000) % 26));
                                    }};
    return reply;
  });
  Client client(cloud.port());
  const auto response = client.send(http::verb::get, "/made");
  ASSERT_EQ(response.body().size(), 70'001U);
  EXPECT_EQ(response.body().substr(0, 2), "aa");
  EXPECT_EQ(response.body().substr(69'999), "rs");  // piece 69 is 'r', the one byte of piece 70 is 's'
  EXPECT_EQ(std::string(response[http::field::content_type]), "text/csv");
  EXPECT_EQ(client.send(http::verb::get, "/made").body().size(), 70'001U);  // the connection stays usable
}

// The length is missing from the headers, so the client finds the end of the body by the closing
// chunk. The second request on the same connection would fail if that chunk were absent or bytes
// were left over.
TEST(FakeCloud, ChunkedBodiesAnnounceNoLength) {
  FakeCloud cloud;
  cloud.on("GET", "/chunked").reply(200, std::string(70000, 'x')).chunked();
  Client client(cloud.port());
  const auto response = client.send(http::verb::get, "/chunked");
  EXPECT_TRUE(response.chunked());
  EXPECT_EQ(response.count(http::field::content_length), 0U);
  EXPECT_EQ(response.body(), std::string(70000, 'x'));
  EXPECT_EQ(client.send(http::verb::get, "/chunked").body().size(), 70000U);  // the connection stays usable
}

// A responder that lets in only "Bearer good" and echoes each text twice.
WsResponder echo_twice() {
  WsResponder responder;
  // An empty result lets the caller in; a reply refuses it, and its status and body become the
  // answer to the handshake.
  responder.admit = [](const RecordedRequest& request) -> std::optional<ComputedReply> {
    if (request.header("authorization") == "Bearer good") return std::nullopt;
    return ComputedReply{401, R"({"error":{"code":"AUTH_TOKEN_INVALID"}})"};
  };
  responder.answer = [](const std::string& text) { return std::vector<std::string>{"re:" + text, "again:" + text}; };
  return responder;
}

TEST(FakeCloud, AWebSocketResponderAdmitsItsCallersAndAnswersEveryText) {
  FakeCloud cloud;
  WsEndpoint endpoint = cloud.websocket("/ws");
  endpoint.respond_with(echo_twice());
  asio::io_context io;
  const asio::ip::tcp::endpoint server(asio::ip::make_address("127.0.0.1"), cloud.port());

  beast::websocket::stream<beast::tcp_stream> refused(io);
  refused.next_layer().connect(server);
  beast::websocket::response_type refusal;
  beast::error_code declined;
  // This overload reports the refusal through `declined` and hands over the HTTP response, where
  // the shorter one would throw. A status other than 101 makes Beast report `upgrade_declined`.
  refused.handshake(refusal, "127.0.0.1", "/ws", declined);
  EXPECT_EQ(declined, beast::websocket::error::upgrade_declined);
  EXPECT_EQ(refusal.result_int(), 401U);

  beast::websocket::stream<beast::tcp_stream> ws(io);
  ws.next_layer().connect(server);
  // The decorator adds the header to the upgrade request, so it has to be set before the
  // handshake.
  ws.set_option(beast::websocket::stream_base::decorator(
      [](beast::websocket::request_type& request) { request.set(http::field::authorization, "Bearer good"); }));
  ws.handshake("127.0.0.1", "/ws");
  // Reads one whole message into a fresh buffer, so texts do not run together.
  const auto next = [&ws] {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  };
  // Replies come in the order the responder lists them: "hello" brings "re:hello", then
  // "again:hello". Reading both before the next write keeps the pairs apart.
  for (const std::string text : {"hello", "summary"}) {
    ws.write(asio::buffer(text));
    EXPECT_EQ(next(), "re:" + text);
    EXPECT_EQ(next(), "again:" + text);
  }
  // The push reaches this connection because its first text has already been answered. The refused
  // one was never open, so it gets nothing.
  endpoint.push("pushed");
  EXPECT_EQ(next(), "pushed") << "a connection is open to pushes once it has spoken";
  // The refused handshake is recorded too, at index 0, so the connection that spoke is at index 1.
  EXPECT_EQ(endpoint.connections().size(), 2U);
  EXPECT_EQ(endpoint.connections()[1].received, (std::vector<std::string>{"hello", "summary"}));
}

TEST(FakeCloud, ALongPollAdmissionRefusesBeforeThePollIsHeldAndAPollWaitsNoLongerThanItAsks) {
  FakeCloud cloud;
  // The hold of 10 seconds is much longer than the test should take, so a poll held by mistake
  // shows up in the time check below.
  LongPollEndpoint polls = cloud.long_poll("/poll", 10'000);
  polls.admit_with([](const RecordedRequest& request) -> std::optional<ComputedReply> {
    if (request.target.find("token=bad") == std::string::npos) return std::nullopt;
    return ComputedReply{401, R"({"error":{"code":"AUTH_TOKEN_INVALID"}})"};
  });
  Client client(cloud.port());
  const auto refused = client.send(http::verb::get, "/poll?token=bad");
  EXPECT_EQ(refused.result_int(), 401U);
  EXPECT_EQ(refused.body(), R"({"error":{"code":"AUTH_TOKEN_INVALID"}})");
  // The message is pushed before the poll is sent, so the poll finds it queued or is woken by it;
  // either way it does not wait out the hold. Answering empties the queue, which is why the next
  // poll gets an empty list.
  polls.push(R"({"v":1})");
  EXPECT_EQ(client.send(http::verb::get, "/poll?token=good").body(), R"({"messages":[{"v":1}]})");
  const auto asked = std::chrono::steady_clock::now();
  // "wait=0" shortens the hold from 10,000 ms to 0. The limit of 5 seconds lies well below the
  // full hold and leaves room for a slow machine.
  EXPECT_EQ(client.send(http::verb::get, "/poll?token=good&wait=0").body(), R"({"messages":[]})");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5)) << "a poll asking no wait is not held";
  EXPECT_EQ(cloud.requests().size(), 3U) << "refused polls are recorded too";
}

}  // namespace
}  // namespace fake_cloud_test
}  // namespace qv::testing
