// tests/api_status_test.cpp - the diagnostic health request against the fake cloud.
#include "connectivity/commands/api_status.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <future>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/json/writer.hpp"
#include "qv/testing/fake_cloud.hpp"

namespace qv::app::connectivity {
namespace api_status_test {
namespace {

// A loopback URL on which nothing listens.
std::string closed_url() {
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor acceptor(context, {boost::asio::ip::address_v4::loopback(), 0});
  // Port 0 lets the system pick a free port. The number has to be read before the close, since a
  // closed acceptor has no local endpoint to ask.
  const auto port = acceptor.local_endpoint().port();
  acceptor.close();
  return "http://127.0.0.1:" + std::to_string(port);
}

class ApiStatusTest : public ::testing::Test {
 protected:
  std::expected<ApiStatus, platform::CommandError> call(std::string base_url) {
    ApiStatusTarget target{.base_url = std::move(base_url), .agent_version = "0.1.44153"};
    // Blocks the test thread until the coroutine has finished on the runtime's workers, so the
    // cases can read the answer directly.
    return block_on(runtime_, api_status(runtime_, std::move(target)));
  }

  // Declared before the runtime and so destroyed after it: the fake server outlives the threads
  // that talk to it.
  qv::testing::FakeCloud cloud_;
  async::Runtime runtime_{async::RuntimeOptions{.worker_threads = 2, .blocking_threads = 2}};
};

TEST_F(ApiStatusTest, AnswersStatusAndBodyOfTheHealthEndpoint) {
  struct Case {
    std::string name;
    unsigned status;
    std::string body;
    std::string expected_body;  // JSON text of `body` in the answer
  };
  // The 503 row shows that an error status is still an answer, not a failure. The last two rows
  // show that text which is not JSON and an empty body both end up as null.
  const Case cases[] = {
      {"JSON body, keys come out sorted", 200, R"({"version":"1","ok":true})", R"({"ok":true,"version":"1"})"},
      {"an error status keeps its JSON body", 503, R"({"error":{"code":"DOWN"}})", R"({"error":{"code":"DOWN"}})"},
      {"a body that is not JSON", 200, "up and running", "null"},
      {"no body", 204, "", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cloud_.on("GET", "/healthz").reply(c.status, c.body);
    // The extra slashes must be gone both from the reported base URL and from the request target,
    // which is checked below as "/healthz".
    auto answer = call(cloud_.base_url() + "//");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->base_url, cloud_.base_url());
    EXPECT_EQ(answer->http_status, c.status);
    EXPECT_EQ(json::to_text(answer->body), c.expected_body);
  }
  const auto requests = cloud_.requests();
  // One request per case, so the 503 was not tried a second time.
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].target, "/healthz");
  EXPECT_EQ(requests[0].header("User-Agent"), "Quorvane-Agent/0.1.44153");
  // `std::nullopt` stands for a header that was not sent at all, which differs from one sent
  // empty.
  EXPECT_EQ(requests[0].header("X-Request-Id"), std::nullopt);
  EXPECT_EQ(requests[0].header("Accept-Language"), std::nullopt);
}

TEST_F(ApiStatusTest, NoAnswerIsStatusZeroInTheAnswerNotAnError) {
  const std::string base = closed_url();
  auto answer = call(base);
  ASSERT_TRUE(answer.has_value());
  // Comparing the whole text also fixes the key order: base_url, http_status, body.
  EXPECT_EQ(json::to_text(json::write(*answer)), R"({"base_url":")" + base + R"(","http_status":0,"body":null})");
}

TEST(ApiStatusAnswer, AClientThatCannotBeBuiltIsACommandError) {
  // The failure is passed in as a value, so the test needs no runtime and no real way to make the
  // client's creation fail.
  auto answer = api_status_answer("https://api.example", std::unexpected(std::string("sin memoria")));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), platform::CommandError::from_code("COMMON_INTERNAL"));
}

TEST(ApiStatusAnswer, ABodyNestedTooDeeplyIsKeptAsNull) {
  // The brackets balance, so the text is well-formed JSON and depth is the one reason left for a
  // null body. The status of 200 must survive it.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  auto answer = api_status_answer("https://api.example", HealthAnswer{.status = 200, .body = deep});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(json::to_text(json::write(*answer)), R"({"base_url":"https://api.example","http_status":200,"body":null})");
}

TEST(ApiStatusAnswer, TrailingSlashesAreRemoved) {
  // Three slashes show that the whole run is cut, not just the last one; the second check shows
  // that a clean URL stays as it is.
  EXPECT_EQ(trim_base_url("https://api.example///"), "https://api.example");
  EXPECT_EQ(trim_base_url("https://api.example"), "https://api.example");
}

}  // namespace
}  // namespace api_status_test
}  // namespace qv::app::connectivity
