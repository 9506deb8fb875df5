// Tests of stream_get against the fake cloud: reading a body piece by piece, error answers, the
// caller's time limit, and dropping a stream before its end.
#include "platform/http/stream.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "cloud_fixture.hpp"
#include "platform/http/json_request.hpp"

namespace qv::app::platform::http::testing {
namespace stream_test {
namespace {

// Reads a whole stream; the error of the first failed read ends it.
boost::asio::awaitable<std::expected<std::pair<std::string, int>, ApiError>> read_all(ByteStream stream) {
  std::string body;
  int pieces = 0;
  for (;;) {
    // Each read has three outcomes: an error, a value holding no string (the end of the body), or
    // a piece. The error has to be ruled out before `*piece` is looked at.
    std::expected<std::optional<std::string>, ApiError> piece = co_await stream.next();
    if (!piece) co_return std::unexpected(std::move(piece.error()));
    if (!*piece) co_return std::pair{std::move(body), pieces};
    body += **piece;
    // Counted so that a test can tell a body that came in pieces from one handed over whole.
    ++pieces;
  }
}

// Opens a stream and drains it, so a failure to open and a failure while reading reach the test in
// the same form. The client and path are taken by value: the coroutine owns them while suspended,
// and callers may pass temporaries.
boost::asio::awaitable<std::expected<std::pair<std::string, int>, ApiError>> fetch(ApiClient client, std::string path,
                                                                                   std::int64_t timeout_ms = 10'000) {
  std::expected<ByteStream, ApiError> stream =
      co_await stream_get(client, std::move(path), "tok", "text/csv", timeout_ms);
  if (!stream) co_return std::unexpected(std::move(stream.error()));
  co_return co_await read_all(std::move(*stream));
}

// A header and then one line per row, numbered from 0: two rows give "0,0" and "1,7". As no two
// lines are alike, a lost, repeated or swapped piece changes the text and the comparison fails.
std::string csv_rows(std::size_t rows) {
  std::string text = "live_id,diamonds\n";
  for (std::size_t i = 0; i < rows; ++i) text += std::to_string(i) + "," + std::to_string(i * 7) + "\n";
  return text;
}

TEST_F(CloudTest, StreamGetHandsOverTheBodyPieceByPiece) {
  const std::string body = csv_rows(40'000);  // several hundred KiB: many pieces, a full queue on the way
  cloud.on("GET", "/v1/metrics/export.csv").reply(200, body).header("Content-Type", "text/csv");
  const auto read = run(fetch(client, "/v1/metrics/export.csv?dataset=lives&from=1"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->first, body);
  EXPECT_GT(read->second, 1);

  const qv::testing::RecordedRequest sent = cloud.requests().at(0);
  EXPECT_EQ(sent.target, "/v1/metrics/export.csv?dataset=lives&from=1");
  EXPECT_EQ(sent.header("Accept"), "text/csv");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  EXPECT_TRUE(sent.header("Accept-Language").has_value());
  const log::CapturedEvent started = logged("http.stream_started");
  // The request target keeps its query, but the logged path stops before the "?".
  EXPECT_EQ(started.text("path"), "/v1/metrics/export.csv");
  EXPECT_EQ(started.text("request_id"), sent.header("X-Request-Id"));
  EXPECT_EQ(observer->take(), std::vector<std::string>{"success"});
}

TEST_F(CloudTest, StreamGetOfAnEmptyBodyEndsAtOnce) {
  cloud.on("GET", "/v1/empty.csv").reply(200, "");
  const auto read = run(fetch(client, "/v1/empty.csv"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->first, "");
  // The first read already reports the end; an empty body must not show up as one empty piece.
  EXPECT_EQ(read->second, 0);
}

TEST_F(CloudTest, StreamGetErrorAnswersAndNoUpgradeListener) {
  std::atomic<int> listener_calls{0};
  // Registered just to show that it stays silent: the 426 row below must not reach it, whereas
  // post_raw does call it for that status.
  client.set_update_required_listener([&](std::string_view) { ++listener_calls; });
  struct Case {
    unsigned status;
    const char* body;
    const char* code;
    const char* report;
  };
  // The first two codes are read from the JSON body. The 204 has no body and the 503 carries HTML,
  // so both fall back to "COMMON_INTERNAL". The 204 row also shows that a success status without
  // content is still an error for a stream.
  const Case cases[] = {
      {404, R"({"error":{"code":"METRICS_LIVE_NOT_FOUND"}})", "METRICS_LIVE_NOT_FOUND", "success"},
      {426, R"({"error":{"code":"AGENT_UPDATE_REQUIRED"}})", "AGENT_UPDATE_REQUIRED", "success"},
      {204, "", "COMMON_INTERNAL", "success"},
      {503, "<html>down</html>", "COMMON_INTERNAL", "failure: http 503"},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so the single "http.api_error" expected below belongs to this
    // row alone.
    log::ScopedCapture case_capture;
    const std::string path = "/v1/export/" + std::to_string(c.status);
    cloud.on("GET", path).reply(c.status, c.body);
    const auto read = run(fetch(client, path + "?dataset=x"));
    ASSERT_FALSE(read.has_value()) << c.status;
    ASSERT_NE(read.error().api(), nullptr) << c.status;
    EXPECT_EQ(std::get<ApiError::Api>(read.error().value).status, c.status);
    EXPECT_EQ(std::get<ApiError::Api>(read.error().value).code, c.code);
    EXPECT_EQ(observer->take(), std::vector<std::string>{c.report});
    const auto events = case_capture.sink().events_with_key("http.api_error");
    ASSERT_EQ(events.size(), 1u) << c.status;
    // `path` was kept without the "?dataset=x" added for the request, so this also checks that the
    // query stays out of the log.
    EXPECT_EQ(events[0].text("path"), path);
    EXPECT_EQ(number_field(events[0], "status"), c.status);
  }
  EXPECT_EQ(listener_calls.load(), 0);
}

TEST_F(CloudTest, StreamGetTimeLimitIsTheCallersAndCoversTheWholeExchange) {
  // The reply is held back for 800 ms: well past the 200 ms limit of the first fetch, well within
  // the 10'000 ms of the second.
  cloud.on("GET", "/v1/slow.csv").reply(200, "a,b\n").delay_ms(800);
  const auto read = run(fetch(client, "/v1/slow.csv?x=1", 200));
  ASSERT_FALSE(read.has_value());
  ASSERT_NE(read.error().network_failure(), nullptr);
  EXPECT_EQ(observer->take(),
            std::vector<std::string>{"failure: " + std::get<ApiError::Network>(read.error().value).text});
  EXPECT_EQ(logged("http.request_failed").text("path"), "/v1/slow.csv");

  // Longer than the main pool's overall time-out: the stream's own limit applies.
  ApiClient quick = make_client({.main_pool = {1'000, 250}, .long_pool = {1'000, 250}});
  // The 800 ms wait is longer than the 250 set for both pools, so this succeeds only if the limit
  // passed here replaces the pool's.
  const auto slow_but_allowed = run(fetch(quick, "/v1/slow.csv", 10'000));
  ASSERT_TRUE(slow_but_allowed.has_value());
  EXPECT_EQ(slow_but_allowed->first, "a,b\n");
}

TEST_F(CloudTest, DroppingAStreamStopsItsTransfer) {
  // The rows come to more than 5 MB, so one piece is only a small part of the body when the stream
  // is dropped.
  cloud.on("GET", "/v1/big.csv").reply(200, csv_rows(400'000));
  cloud.on("GET", "/healthz").reply(200, "{}");
  // One blocking thread: the next request runs only once the dropped transfer has let it go.
  async::Runtime single({.worker_threads = 2, .blocking_threads = 1});
  // A client of its own is needed because the number of blocking threads belongs to the runtime it
  // is created on.
  std::expected<ApiClient, PlatformError> made = ApiClient::create(single, {cloud.base_url(), "0.1.44153"});
  ASSERT_TRUE(made.has_value());
  const ApiClient narrow = *made;

  // The coroutine uses the lambda's captures while it runs, so the lambda is a named variable that
  // outlives it. `stream` is local to the coroutine: returning after the first piece destroys it,
  // and that is the drop being tested.
  const auto first_piece_then_drop = [&]() -> boost::asio::awaitable<bool> {
    std::expected<ByteStream, ApiError> stream = co_await stream_get(narrow, "/v1/big.csv", "tok", "text/csv", 30'000);
    if (!stream) co_return false;
    const auto piece = co_await stream->next();
    // True only for a real piece: the read did not fail and the body had not already ended.
    co_return piece.has_value() && piece->has_value();
  };
  EXPECT_TRUE(block_on(single, first_piece_then_drop()));
  // Needs the runtime's only blocking thread, so it cannot be served while the dropped transfer
  // still holds it.
  EXPECT_TRUE(block_on(single, get_json<json::Value>(narrow, Method::Get, "/healthz", std::nullopt)));
}

}  // namespace
}  // namespace stream_test
}  // namespace qv::app::platform::http::testing
