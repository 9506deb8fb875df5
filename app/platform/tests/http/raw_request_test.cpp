// Tests of post_raw against the fake cloud: the bytes and headers sent, any status as an answer,
// Retry-After read back, network failures reported.
#include "platform/http/raw_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "cloud_fixture.hpp"

namespace qv::app::platform::http::testing {
namespace raw_request_test {
namespace {

// Checks how a Retry-After text turns into seconds, then drives post_raw through an ApiClient
// against the fake cloud. The CloudTest cases that expect an answer register their routes first,
// run the coroutine to its end with `run`, and compare what came back with what the cloud recorded
// and what the observer and the log were told. An HTTP status, good or bad, comes back as a value,
// while a request without an answer ends as an error. `observer->take()` is compared with the
// whole list of reports, so a missing or extra one fails the test.
TEST(RetryAfterSeconds, WholeSecondsOnly) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> seconds;
  };
  // Blanks around the number and a single plus are accepted, so " +5 " gives 5 while "++5" gives
  // nothing. The last row exceeds 64 bits and must give nullopt, not a wrapped or clamped number.
  const Case cases[] = {
      {"900", 900},
      {" +5 ", 5},
      {"0", 0},
      {"\t12\t", 12},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"5s", std::nullopt},
      {"++5", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_after_seconds(c.value), c.seconds) << '"' << c.value << '"';
}

TEST_F(CloudTest, PostRawSendsTheBytesUnchangedWithTheirEncoding) {
  cloud.on("POST", "/v1/ingest/batches").reply(202, R"({"status":"queued"})");
  // The explicit length 6 keeps the zero bytes; without it the string would end after the first
  // three. "binary" is a separate literal because its "b" is a hex digit and would be read as part
  // of the "\x00" escape.
  const std::string body = std::string("\x1f\x8b\x08\x00\xff\x00", 6) + "binary";
  const auto answer = run(post_raw(client, "/v1/ingest/batches", "tok", body, "gzip"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 202);
  EXPECT_EQ(answer->body, R"({"status":"queued"})");
  // No Retry-After header was sent, which must stay distinct from a wait of 0 seconds.
  EXPECT_EQ(answer->retry_after_s, std::nullopt);

  const qv::testing::RecordedRequest sent = cloud.requests().at(0);
  EXPECT_EQ(sent.body, body);
  EXPECT_EQ(sent.header("Content-Encoding"), "gzip");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
  const log::CapturedEvent done = logged("http.upload_done");
  EXPECT_EQ(done.text("request_id"), sent.header("X-Request-Id"));
  EXPECT_EQ(number_field(done, "status"), 202u);
  EXPECT_EQ(observer->take(), std::vector<std::string>{"success"});
}

TEST_F(CloudTest, PostRawAnswersEveryStatusAndReportsIt) {
  // Atomic, so the count holds whichever thread calls the listener.
  std::atomic<int> upgrade_bodies{0};
  client.set_update_required_listener([&](std::string_view) { ++upgrade_bodies; });
  cloud.on("POST", "/v1/a").reply(429, R"({"error":{"code":"RATE_LIMITED"}})").header("Retry-After", " 30 ");
  cloud.on("POST", "/v1/b").reply(503);
  cloud.on("POST", "/v1/c").reply(426, R"({"error":{"code":"AGENT_UPDATE_REQUIRED"}})");

  const auto limited = run(post_raw(client, "/v1/a", "tok", "x", std::nullopt));
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(limited->retry_after_s, 30u);
  EXPECT_EQ(cloud.requests().at(0).header("Content-Encoding"), std::nullopt);

  const auto failing = run(post_raw(client, "/v1/b", "tok", "x", std::nullopt));
  ASSERT_TRUE(failing.has_value());
  EXPECT_EQ(failing->status, 503);
  const auto old = run(post_raw(client, "/v1/c", "tok", "x", std::nullopt));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(upgrade_bodies.load(), 1);
  // The 429 and the 426 count as "success" because the cloud did answer; of these three only the
  // 503 is reported as a failure.
  EXPECT_EQ(observer->take(), (std::vector<std::string>{"success", "failure: http 503", "success"}));
}

TEST_F(CloudTest, PostRawWithoutAnswerIsANetworkError) {
  std::string closed_url;
  {
    // The fake cloud lives just for this block. Its address is copied out first, so the request
    // below goes to a server that is already gone.
    qv::testing::FakeCloud gone;
    closed_url = gone.base_url();
  }
  ApiClient unreachable = make_client({}, closed_url);
  const auto answer = run(post_raw(unreachable, "/v1/ingest/batches", "tok", "x", "gzip"));
  ASSERT_FALSE(answer.has_value());
  ASSERT_NE(answer.error().network_failure(), nullptr);
  // The expected report is built from the error's own text, so the test does not depend on how a
  // failed connection is worded.
  const std::string text = std::get<ApiError::Network>(answer.error().value).text;
  EXPECT_EQ(observer->take(), std::vector<std::string>{"failure: " + text});
  const log::CapturedEvent event = logged("http.request_failed");
  EXPECT_EQ(event.text("path"), "/v1/ingest/batches");
  EXPECT_FALSE(event.text("request_id").empty());
}

}  // namespace
}  // namespace raw_request_test
}  // namespace qv::app::platform::http::testing
