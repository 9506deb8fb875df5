// tests/transport_test.cpp - the events endpoint over real HTTP to a local stand-in for the cloud.
#include "qv/roblox_uplink/transport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qv/async/block_on.hpp"
#include "qv/async/runtime.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/text/ids.hpp"

namespace qv::roblox_uplink {
namespace transport_test {
namespace {

// Sends real HTTP requests to a local server and checks both sides: what the caller gets back and
// what the server recorded. The fixture builds a transport for a base address and blocks on each
// post, so the recorded requests are complete when a test reads them. Any status, even 503, is a
// reply; an error means that no answer arrived.
class TransportTest : public ::testing::Test {
 protected:
  std::shared_ptr<UplinkTransport> transport(std::string base) {
    auto made = make_http_transport({.api_base = std::move(base), .user_agent = "Quorvane-Agent/0.1.44153"}, runtime_);
    EXPECT_TRUE(made.has_value());
    return made.value_or(nullptr);
  }
  std::expected<TransportReply, NetworkError> post(UplinkTransport& transport, std::string body, std::string token) {
    return async::block_on(runtime_, transport.post(std::move(body), std::move(token)));
  }

  qv::testing::FakeCloud cloud_;
  async::Runtime runtime_{async::RuntimeOptions{2, 2}};
};

TEST_F(TransportTest, PostsTheBodyAsBuiltWithAFreshRequestIdEachTime) {
  // The first post gets the 200 once, and later ones fall through to the 503.
  cloud_.on("POST", "/v1/agent/roblox/events").reply(200, R"({"mailbox":{}})").times(1).reply(503, "busy");
  // The added slash must not double up: the target checked below still starts with a single one.
  auto events = transport(cloud_.base_url() + "/");
  // Key "b" stands before "a" and the text is not plain ASCII, so parsing and writing the body
  // again could change its bytes.
  const std::string body = R"({"game_id":"g","live_id":"l","events":[{"b":1,"a":"é"}]})";
  auto first = post(*events, body, "token-1");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, (TransportReply{200, R"({"mailbox":{}})"}));
  auto second = post(*events, body, "token-1");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, (TransportReply{503, "busy"}));

  const auto requests = cloud_.requests();
  ASSERT_EQ(requests.size(), 2U);
  std::set<std::string> request_ids;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/agent/roblox/events");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Quorvane-Agent/0.1.44153");
    const std::string id = request.header("X-Request-Id").value_or("");
    auto parsed = text::Uuid::parse_canonical(id);
    ASSERT_TRUE(parsed.has_value()) << id;
    EXPECT_EQ(parsed->version(), 7U);
    request_ids.insert(id);
  }
  // A set drops repeats, so two entries mean that the identical posts carried different ids.
  EXPECT_EQ(request_ids.size(), 2U);
}

TEST_F(TransportTest, NoAnswerIsANetworkError) {
  auto events = transport(cloud_.base_url());
  // A line break in the token would end the header and begin another one. The post fails, and the
  // server sees no request.
  auto refused_token = post(*events, "{}", "bad\r\nX-Injected: 1");
  ASSERT_FALSE(refused_token.has_value());
  EXPECT_EQ(refused_token.error().message().rfind("falla de red: ", 0), 0U);
  EXPECT_TRUE(cloud_.requests().empty());

  std::string base;
  {
    // The server ends with this scope while its address lives on in base, so the next post has
    // nobody to answer it.
    qv::testing::FakeCloud stopped;
    base = stopped.base_url();
  }
  auto unreachable = post(*transport(base), "{}", "token");
  ASSERT_FALSE(unreachable.has_value());
  // Here text is checked alone; message() is what puts the prefix before it.
  EXPECT_FALSE(unreachable.error().text.empty());
}

}  // namespace
}  // namespace transport_test
}  // namespace qv::roblox_uplink
