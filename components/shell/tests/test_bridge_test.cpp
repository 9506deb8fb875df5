// tests/test_bridge_test.cpp - who may use the test bridge, and what its info file reveals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qv/shell/test_bridge.hpp"
#include "support/bridge_client.hpp"
#include "support/shell_runner.hpp"

namespace qv::shell {
namespace test_bridge_test {
namespace {

using testing::BridgeClient;

class TestBridgeAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RunnerOptions options;
    options.config = testing::test_config();
    options.configure = [](HeadlessShell& shell) {
      shell.set_command_dispatcher([](CommandCall& call) {
        call.resolve(R"("pong")");
        return true;
      });
    };
    runner_.emplace(std::move(options));
    file_ = std::filesystem::path(::testing::TempDir()) / ("access-" + std::to_string(::getpid()) + ".json");
    auto bridge = TestBridge::start(runner_->shell(), file_);
    ASSERT_TRUE(bridge) << bridge.error().message();
    bridge_ = std::move(*bridge);
  }
  void TearDown() override {
    bridge_.reset();
    runner_.reset();
    std::filesystem::remove(file_);
  }

  std::optional<testing::ShellRunner> runner_;
  std::unique_ptr<TestBridge> bridge_;
  std::filesystem::path file_;
};

TEST_F(TestBridgeAccess, InfoFileIsReadableByTheUserOnlyAndNamesPortAndToken) {
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_EQ(st.st_uid, ::getuid());
  const testing::BridgeInfo info = testing::read_bridge_info(file_);
  EXPECT_EQ(info.port, bridge_->port());
  ASSERT_EQ(info.token.size(), 64U);
  EXPECT_EQ(info.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file_.string() + ".tmp"));
}

TEST_F(TestBridgeAccess, ConnectionsWithoutTheTokenAreRefused) {
  const testing::BridgeInfo info = testing::read_bridge_info(file_);
  std::string flipped = info.token;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const std::vector<std::optional<std::string>> refused = {
      std::nullopt,
      "Bearer " + flipped,
      "Bearer " + info.token.substr(0, 63),
      "Bearer " + info.token + "0",
      "Basic " + info.token,
      info.token,
  };
  for (const auto& header : refused) {
    auto client = BridgeClient::connect(info.port, header);
    ASSERT_FALSE(client) << header.value_or("(none)");
    EXPECT_EQ(client.error().status, 401U) << header.value_or("(none)");
  }
  auto accepted = BridgeClient::connect(info);
  accepted->invoke(1, "anything");
  EXPECT_EQ(accepted->next_reply()["result"], "pong");
}

TEST_F(TestBridgeAccess, EachBridgeHasItsOwnToken) {
  const auto other_file = file_.string() + ".other";
  auto other = TestBridge::start(runner_->shell(), other_file);
  ASSERT_TRUE(other);
  const auto mine = testing::read_bridge_info(file_);
  const auto theirs = testing::read_bridge_info(other_file);
  EXPECT_NE(mine.token, theirs.token);
  EXPECT_NE(mine.port, theirs.port);
  auto crossed = BridgeClient::connect(theirs.port, "Bearer " + mine.token);
  ASSERT_FALSE(crossed);
  EXPECT_EQ(crossed.error().status, 401U);
  other->reset();
  std::filesystem::remove(other_file);
}

TEST(TestBridgeEnvironment, OnlyASetNonEmptyVariableEnablesTheBridge) {
  ::unsetenv("QV_TEST_BRIDGE_FILE");
  EXPECT_FALSE(test_bridge_file_from_environment());
  ::setenv("QV_TEST_BRIDGE_FILE", "", 1);
  EXPECT_FALSE(test_bridge_file_from_environment());
  ::setenv("QV_TEST_BRIDGE_FILE", "/tmp/bridge.json", 1);
  EXPECT_EQ(test_bridge_file_from_environment(), std::filesystem::path("/tmp/bridge.json"));
  ::unsetenv("QV_TEST_BRIDGE_FILE");
}

TEST(TestBridgeStart, AnUnwritableInfoFileFailsTheStart) {
  auto config = testing::test_config();
  testing::ShellRunner runner({std::move(config), {}, {}, {}});
  auto bridge = TestBridge::start(runner.shell(), "/nonexistent-folder/bridge.json");
  ASSERT_FALSE(bridge);
  EXPECT_EQ(bridge.error().code, Code::BridgeFailed);
}

}  // namespace
}  // namespace test_bridge_test
}  // namespace qv::shell
