// tests/bridge_test.cpp - commands and events between a page (a test bridge client) and the back end.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qv/shell/test_bridge.hpp"
#include "support/bridge_client.hpp"
#include "support/shell_runner.hpp"

namespace qv::shell {
namespace bridge_test {
namespace {

using nlohmann::json;
using testing::BridgeClient;
using testing::RunnerOptions;
using testing::ShellRunner;

// A headless shell with a test bridge and a small command table:
//   echo_sync      answers its arguments inside the dispatch
//   echo_async     is kept; the test answers it later from its own thread
//   drop           is taken and dropped without an answer
//   bad_result     answers text that is not JSON
class BridgeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RunnerOptions options;
    options.config = testing::test_config();
    options.configure = [this](HeadlessShell& shell) {
      shell.set_command_dispatcher([this](CommandCall& call) { return dispatch(call); });
      shell_listener_ = shell.listen("page:said", [this](std::string_view) { ++page_events_at_back_end_; });
    };
    runner_.emplace(std::move(options));
    info_file_ = std::filesystem::path(::testing::TempDir()) / ("bridge-" + std::to_string(::getpid()) + ".json");
    auto bridge = TestBridge::start(runner_->shell(), info_file_);
    ASSERT_TRUE(bridge) << bridge.error().message();
    bridge_ = std::move(*bridge);
    info_ = testing::read_bridge_info(info_file_);
  }

  void TearDown() override {
    bridge_.reset();
    runner_.reset();
    std::filesystem::remove(info_file_);
  }

  bool dispatch(CommandCall& call) {
    if (call.name() == "echo_sync") {
      call.resolve(call.args_json());
      return true;
    }
    if (call.name() == "echo_async") {
      std::lock_guard lock(mutex_);
      held_.emplace(std::move(call));
      return true;
    }
    if (call.name() == "drop") {
      CommandCall dropped = std::move(call);
      return true;
    }
    if (call.name() == "bad_result") {
      call.resolve("{not json");
      return true;
    }
    return false;
  }

  std::optional<CommandCall> take_held() {
    std::lock_guard lock(mutex_);
    return std::exchange(held_, std::nullopt);
  }

  std::optional<ShellRunner> runner_;
  std::unique_ptr<TestBridge> bridge_;
  std::filesystem::path info_file_;
  testing::BridgeInfo info_;
  std::mutex mutex_;
  std::optional<CommandCall> held_;
  ListenerId shell_listener_ = 0;
  std::atomic<int> page_events_at_back_end_{0};
};

TEST_F(BridgeFixture, SyncAndAsyncCommandsAnswerTheirOwnCalls) {
  auto client = BridgeClient::connect(info_);
  client->invoke(1, "echo_async", {{"n", 1}});
  client->invoke(2, "echo_sync", {{"zeta", 1}, {"alpha", json::array({1, 2})}});

  const json sync = client->next_reply();
  EXPECT_EQ(sync["id"], 2);
  EXPECT_EQ(sync["ok"], true);
  EXPECT_EQ(sync["result"], (json{{"zeta", 1}, {"alpha", json::array({1, 2})}}));

  // The async call is still open; answer it from this thread, long after its dispatch returned.
  std::optional<CommandCall> held = take_held();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->args_json(), R"({"n":1})");
  EXPECT_EQ(held->window_label(), "main");
  held->resolve(R"({"done":true})");
  held->resolve(R"({"second":"ignored"})");

  const json async = client->next_reply();
  EXPECT_EQ(async["id"], 1);
  EXPECT_EQ(async["ok"], true);
  EXPECT_EQ(async["result"], (json{{"done", true}}));
}

TEST_F(BridgeFixture, ArgumentKeysKeepThePagesOrder) {
  auto client = BridgeClient::connect(info_);
  client->send_text(R"({"kind":"invoke","id":3,"cmd":"echo_sync","args":{"zeta":1,"alpha":2}})");
  EXPECT_EQ(client->next_text(), R"({"kind":"reply","id":3,"ok":true,"result":{"zeta":1,"alpha":2}})");
  client->send_text(R"({"kind":"invoke","id":4,"cmd":"echo_sync"})");
  EXPECT_EQ(client->next_text(), R"({"kind":"reply","id":4,"ok":true,"result":{}})");
}

TEST_F(BridgeFixture, CallsTheShellCannotAnswerNormallyFailWithItsCodes) {
  struct Case {
    std::string cmd;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"no_such_command", "SHELL_UNKNOWN_COMMAND"},
      {"Echo_sync", "SHELL_UNKNOWN_COMMAND"},
      {"echo_sync ", "SHELL_UNKNOWN_COMMAND"},
      {"drop", "SHELL_COMMAND_DROPPED"},
      {"bad_result", "SHELL_INVALID_JSON"},
  };
  auto client = BridgeClient::connect(info_);
  std::uint64_t id = 10;
  for (const Case& c : cases) {
    client->invoke(id, c.cmd);
    const json reply = client->next_reply();
    EXPECT_EQ(reply["id"], id) << c.cmd;
    EXPECT_EQ(reply["ok"], false) << c.cmd;
    EXPECT_EQ(reply["error"]["code"], c.code) << c.cmd;
    ++id;
  }
  client->invoke(99, "no_such_command");
  EXPECT_NE(client->next_reply()["error"]["message"].get<std::string>().find("`no_such_command`"), std::string::npos);
}

TEST_F(BridgeFixture, UnreadableMessagesAreAnsweredWhenTheyCarryAnId) {
  auto client = BridgeClient::connect(info_);
  client->send_text("not json at all");
  client->send_text(R"({"kind":"invoke","cmd":"echo_sync"})");                     // no id
  client->send_text(R"({"kind":"invoke","id":-1,"cmd":"echo_sync"})");             // negative id
  client->send_text(R"({"kind":"invoke","id":5,"cmd":"echo_sync","args":[1,2]})");  // args not an object
  client->send_text(R"({"kind":"invoke","id":6,"cmd":""})");                        // empty name
  client->send_text(R"({"kind":"shout","id":7})");                                  // unknown kind
  client->invoke(8, "echo_sync", {{"after", true}});

  for (const int id : {5, 6, 7}) {
    const json reply = client->next_reply();
    EXPECT_EQ(reply["id"], id);
    EXPECT_EQ(reply["error"]["code"], "SHELL_INVALID_MESSAGE");
  }
  // The messages without a readable id got no answer: the next reply is the valid call's.
  EXPECT_EQ(client->next_reply()["id"], 8);
}

TEST_F(BridgeFixture, BackEndEventsReachEveryPageAndListener) {
  auto first = BridgeClient::connect(info_);
  auto second = BridgeClient::connect(info_);
  std::vector<std::string> heard;
  std::mutex heard_mutex;
  const ListenerId id = runner_->shell().listen("settings:changed", [&](std::string_view payload) {
    std::lock_guard lock(heard_mutex);
    heard.emplace_back(payload);
  });

  ASSERT_TRUE(runner_->shell().emit("settings:changed", R"({"theme":"dark","language":"es"})"));
  for (BridgeClient* client : {first.get(), second.get()}) {
    const json event = client->next_event("settings:changed");
    EXPECT_EQ(event["payload"].dump(), R"({"language":"es","theme":"dark"})");
  }
  std::lock_guard lock(heard_mutex);
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0], R"({"theme":"dark","language":"es"})");
  runner_->shell().unlisten(id);
}

TEST_F(BridgeFixture, PageEventsReachPagesButNeverBackEndListeners) {
  auto speaker = BridgeClient::connect(info_);
  auto other = BridgeClient::connect(info_);
  speaker->emit("page:said", {{"text", "hola"}});

  EXPECT_EQ(other->next_event("page:said")["payload"]["text"], "hola");
  EXPECT_EQ(speaker->next_event("page:said")["payload"]["text"], "hola");
  EXPECT_EQ(page_events_at_back_end_.load(), 0);

  // The same name from the back end does reach the listener.
  ASSERT_TRUE(runner_->shell().emit("page:said", R"({"text":"back end"})"));
  EXPECT_EQ(page_events_at_back_end_.load(), 1);
}

TEST_F(BridgeFixture, EmitChecksNameAndPayload) {
  const std::vector<std::string> good = {"settings:changed", "capture://events", "a-b_c/d:9", "X"};
  for (const std::string& name : good) {
    EXPECT_TRUE(runner_->shell().emit(name, "null")) << name;
  }
  const std::vector<std::string> bad = {"", "has space", "ñandú", "what?", "a.b", "tab\tname"};
  for (const std::string& name : bad) {
    const auto sent = runner_->shell().emit(name, "null");
    ASSERT_FALSE(sent) << name;
    EXPECT_EQ(sent.error().code, Code::InvalidEventName) << name;
  }
  const auto payload = runner_->shell().emit("settings:changed", "{oops");
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().code, Code::InvalidJson);
}

TEST_F(BridgeFixture, PageEventsWithBadNamesAreDropped) {
  auto speaker = BridgeClient::connect(info_);
  speaker->emit("bad name", 1);
  speaker->emit("good:name", 2);
  const json event = speaker->next_event("good:name");
  EXPECT_EQ(event["payload"], 2);
}

}  // namespace
}  // namespace bridge_test
}  // namespace qv::shell
