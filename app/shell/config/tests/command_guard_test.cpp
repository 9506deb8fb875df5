// tests/command_guard_test.cpp - the capability check where the shell's command bridge answers a page.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/shell/headless_shell.hpp"
#include "shell/config/command_guard.hpp"

namespace qv::app::shell_config {
namespace command_guard_test {
namespace {

using namespace std::chrono_literals;

// The page's side of one page channel: keeps the replies by id.
class PageReplies {
 public:
  // Keeps a message only if its kind is "reply"; a second reply with the same id replaces the
  // first.
  void push(std::string_view message) {
    const nlohmann::json parsed = nlohmann::json::parse(message);
    if (parsed.value("kind", "") != "reply") {
      return;
    }
    std::lock_guard lock(mutex_);  // notified under the lock: the waiter may go at once
    replies_[parsed.at("id").get<int>()] = parsed;
    changed_.notify_all();
  }
  // Blocks until the reply with this id is stored, for at most 10 seconds. The predicate is tested
  // before sleeping, so a reply that came earlier returns at once. A timeout records a test
  // failure and yields a null JSON value. The entry stays in the map, so the same id can be waited
  // for again.
  nlohmann::json wait(int id) {
    std::unique_lock lock(mutex_);
    const bool arrived = changed_.wait_for(lock, 10s, [&] { return replies_.contains(id); });
    EXPECT_TRUE(arrived) << "no reply " << id;
    return arrived ? replies_.at(id) : nlohmann::json();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, nlohmann::json> replies_;
};

// A headless shell on a thread of its own with the given dispatcher, until the object goes.
class RunningShell {
 public:
  // Returns once the shell has reported Ready, or after 10 seconds with a recorded failure.
  explicit RunningShell(qv::shell::CommandDispatcher dispatcher) {
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // Mutable because the body moves the captured dispatcher out and fulfils the captured promise.
    thread_ = std::thread([this, dispatcher = std::move(dispatcher), ready = std::move(ready)]() mutable {
      qv::shell::ShellConfig config;
      config.identity = {"Quorvane", "com.quorvane.agent.config-test", "0.1.44153"};
      config.main_window.title = "Quorvane";
      config.single_instance = false;
      config.args = {"quorvane-agent"};
      qv::shell::HeadlessShell shell(std::move(config));
      shell.set_command_dispatcher(std::move(dispatcher));
      shell.set_run_event_handler([&ready](qv::shell::RunEvent& event) {
        if (event.kind() == qv::shell::RunEventKind::Ready) {
          ready.set_value();
        }
      });
      // Set before run(), because the Ready event raised there releases the constructor, and the
      // test then reads this pointer through shell().
      shell_ = &shell;
      [[maybe_unused]] const auto result = shell.run([] { return std::expected<void, std::string>{}; });
    });
    if (started.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the headless shell did not start";
    }
  }
  // The exit request has to come before the join: run() holds the thread until the shell is told
  // to exit.
  ~RunningShell() {
    shell_->request_exit(0);
    thread_.join();
  }
  RunningShell(const RunningShell&) = delete;
  RunningShell& operator=(const RunningShell&) = delete;

  [[nodiscard]] qv::shell::HeadlessShell& shell() { return *shell_; }

 private:
  // Not owned: it points at a local variable of the thread's function, so it is good only while
  // that thread is running the shell.
  qv::shell::HeadlessShell* shell_ = nullptr;
  std::thread thread_;
};

std::string invoke(int id, std::string_view cmd) {
  return nlohmann::json{{"kind", "invoke"}, {"id", id}, {"cmd", cmd}, {"args", nlohmann::json::object()}}.dump();
}

// Sends ten commands from two windows through the guard, then checks both the replies and which
// calls got as far as the table. A refused call must be absent from the table's record, not merely
// answered with an error.
TEST(CommandGuard, PagesGetOnlyTheirWindowsShellOperationsAndEveryApplicationCommand) {
  // This mutex and the record are declared before the running shell, so they outlive its thread,
  // whose dispatcher refers to them.
  std::mutex seen_mutex;
  std::vector<std::string> reached;  // what the application's table was asked
  qv::shell::CommandDispatcher table = [&](qv::shell::CommandCall& call) {
    {
      std::lock_guard lock(seen_mutex);
      reached.push_back(call.window_label() + " " + call.name());
    }
    if (call.name() == "voice_status") {
      call.resolve(R"({"running":false})");
      return true;
    }
    if (call.name() == "plugin:window|title") {
      call.resolve(R"("Quorvane")");
      return true;
    }
    // False leaves the call unhandled, which the page sees as SHELL_UNKNOWN_COMMAND.
    return false;
  };
  RunningShell running(guard_commands(std::make_shared<const Permissions>(main_window_permissions()), table));
  PageReplies main_page;
  PageReplies other_page;
  const auto main_channel = running.shell().open_page_channel("main", [&](std::string_view m) { main_page.push(m); });
  const auto other_channel =
      running.shell().open_page_channel("settings", [&](std::string_view m) { other_page.push(m); });

  struct Case {
    std::shared_ptr<qv::shell::PageChannel> channel;
    PageReplies* replies;
    std::string_view cmd;
    bool ok;
    std::string_view code;  // of a refusal
  };
  // The two error codes tell the layers apart. "plugin:app|version" passes the guard and the table
  // declines it, giving SHELL_UNKNOWN_COMMAND; "plugin:window|show" is stopped earlier with
  // SHELL_NOT_ALLOWED. "plugin:window|title" works for "main" but not for "settings", so the
  // permission depends on the window, while "voice_status" works for both.
  const std::vector<Case> cases = {
      {main_channel, &main_page, "voice_status", true, ""},
      {main_channel, &main_page, "plugin:window|title", true, ""},
      {main_channel, &main_page, "plugin:app|version", false, "SHELL_UNKNOWN_COMMAND"},
      {main_channel, &main_page, "plugin:window|show", false, "SHELL_NOT_ALLOWED"},
      {main_channel, &main_page, "plugin:window|set_title", false, "SHELL_NOT_ALLOWED"},
      {main_channel, &main_page, "plugin:dialog|open", false, "SHELL_NOT_ALLOWED"},
      {main_channel, &main_page, "plugin:opener|open_url", false, "SHELL_NOT_ALLOWED"},
      {main_channel, &main_page, "plugin:updater|check", false, "SHELL_NOT_ALLOWED"},
      {other_channel, &other_page, "plugin:window|title", false, "SHELL_NOT_ALLOWED"},
      {other_channel, &other_page, "voice_status", true, ""},
  };
  // Ids are the case index plus one. All the calls go out before any reply is awaited, so the
  // order of the replies does not matter.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].channel->receive(invoke(static_cast<int>(i) + 1, cases[i].cmd));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const nlohmann::json reply = c.replies->wait(static_cast<int>(i) + 1);
    // The default is the opposite of the expected value, so a reply without "ok" fails the check
    // in either case.
    EXPECT_EQ(reply.value("ok", !c.ok), c.ok) << c.cmd << ": " << reply.dump();
    if (!c.ok) {
      EXPECT_EQ(reply["error"].value("code", ""), c.code) << c.cmd;
    }
  }
  // Index 3 is "plugin:window|show", sent with id 4; its reply is still stored from the loop
  // above.
  EXPECT_EQ(cases[3].replies->wait(4)["error"].value("message", ""),
            "operación no permitida: `plugin:window|show`");
  // The channel callbacks refer to the two PageReplies objects, which are destroyed before the
  // shell stops because they are declared after it. Closing the channels comes first for that
  // reason.
  main_channel->close();
  other_channel->close();

  std::lock_guard lock(seen_mutex);
  // Sorted so that the comparison does not depend on the order of the calls. Six of the ten cases
  // were refused by the guard, which leaves four entries.
  std::sort(reached.begin(), reached.end());
  EXPECT_EQ(reached, (std::vector<std::string>{"main plugin:app|version", "main plugin:window|title",
                                               "main voice_status", "settings voice_status"}));
}

}  // namespace
}  // namespace command_guard_test
}  // namespace qv::app::shell_config
