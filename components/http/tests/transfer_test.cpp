// qv/http/transfer_test.cpp - exchanges with the loopback fake cloud.
#include "qv/http/transfer.hpp"

#include <gtest/gtest.h>

#include "qv/testing/fake_cloud.hpp"

#include <atomic>
#include <chrono>

namespace qv::http {
namespace transfer_test {
namespace {

class Collect final : public BodySink {
 public:
  bool on_head(ReceivedHead received) override {
    head = std::move(received);
    return true;
  }
  bool on_data(std::string_view bytes) override {
    body.append(bytes);
    return true;
  }
  [[nodiscard]] bool stop_requested() const override { return stop.load(); }

  ReceivedHead head;
  std::string body;
  std::atomic<bool> stop{false};
};

std::unique_ptr<HandlePool> pool() {
  auto created = HandlePool::create({"qv-test", PoolTimeouts{2'000, 10'000}});
  EXPECT_TRUE(created);
  return std::move(*created);
}

TEST(TransferTest, HeadBodyAndSentRequest) {
  qv::testing::FakeCloud cloud;
  cloud.on("PUT", "/x").reply(201, "made").header("X-Thing", "1");
  auto handles = pool();
  Collect sink;
  Transfer transfer{Method::Put, cloud.base_url() + "/x?q=1", {"X-Mine: yes"}, std::string("payload"), 0};
  ASSERT_TRUE(handles->perform(transfer, sink));
  EXPECT_EQ(sink.head.status, 201);
  EXPECT_EQ(sink.head.header("x-thing"), "1");
  EXPECT_EQ(sink.body, "made");
  const auto seen = cloud.requests();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].target, "/x?q=1");
  EXPECT_EQ(seen[0].header("x-mine"), "yes");
  EXPECT_EQ(seen[0].header("user-agent"), "qv-test");
  EXPECT_EQ(seen[0].body, "payload");

  // The handle and its connection are reused.
  Collect again;
  ASSERT_TRUE(handles->perform(transfer, again));
  EXPECT_EQ(cloud.requests().at(1).connection, seen[0].connection);
}

TEST(TransferTest, RedirectsReachTheSink) {
  qv::testing::FakeCloud cloud;
  cloud.on("GET", "/from").reply(302).header("Location", "/to");
  cloud.on("GET", "/to").reply(200, "there");
  auto handles = pool();
  Collect sink;
  ASSERT_TRUE(handles->perform(Transfer{Method::Get, cloud.base_url() + "/from", {}, {}, 0}, sink));
  EXPECT_EQ(sink.head.status, 302);
  EXPECT_EQ(sink.head.header("location"), "/to");
  EXPECT_EQ(cloud.requests().size(), 1U);
}

TEST(TransferTest, SinkStopsAWaitingTransferPromptly) {
  qv::testing::FakeCloud cloud;
  cloud.on("GET", "/slow").reply(200, "late").delay_ms(3'000);
  auto handles = pool();
  Collect sink;
  sink.stop = true;
  const auto start = std::chrono::steady_clock::now();
  const auto result = handles->perform(Transfer{Method::Get, cloud.base_url() + "/slow", {}, {}, 0}, sink);
  ASSERT_FALSE(result);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1'000));
}

TEST(TransferTest, ConnectionFailureIsReported) {
  auto handles = pool();
  Collect sink;
  const auto result = handles->perform(Transfer{Method::Get, "http://127.0.0.1:1/x", {}, {}, 0}, sink);
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().text.empty());
  EXPECT_FALSE(result.error().head_received);
}

TEST(TransferTest, MethodNames) {
  EXPECT_EQ(method_name(Method::Get), "GET");
  EXPECT_EQ(method_name(Method::Delete), "DELETE");
  EXPECT_EQ(method_name(Method::Patch), "PATCH");
}

}  // namespace
}  // namespace transfer_test
}  // namespace qv::http
