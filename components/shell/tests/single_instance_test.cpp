// tests/single_instance_test.cpp - a later launch hands its arguments to the running instance.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "linux/single_instance.hpp"
#include "qv/shell/headless_shell.hpp"
#include "support/shell_runner.hpp"

namespace qv::shell {
namespace single_instance_test {
namespace {

using namespace std::chrono_literals;

struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Launch> launches;
  std::vector<std::string> deep_link_payloads;

  void wait(std::size_t launches_wanted, std::size_t links_wanted) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] {
      return launches.size() >= launches_wanted && deep_link_payloads.size() >= links_wanted;
    }));
  }
};

TEST(SingleInstanceShell, ASecondLaunchForwardsItsArgumentsAndEndsWithoutSetup) {
  Received received;
  testing::RunnerOptions options;
  options.config = testing::test_config();
  const ShellConfig first_config = options.config;
  options.configure = [&](HeadlessShell& shell) {
    shell.set_second_instance_handler([&](const std::vector<std::string>& args, const std::string& cwd) {
      EXPECT_TRUE(shell.on_main_thread());
      std::lock_guard lock(received.mutex);
      received.launches.push_back({args, cwd});
      received.changed.notify_all();
    });
    [[maybe_unused]] const ListenerId id = shell.listen(std::string(kDeepLinkEvent), [&](std::string_view payload) {
      std::lock_guard lock(received.mutex);
      received.deep_link_payloads.emplace_back(payload);
      received.changed.notify_all();
    });
  };
  testing::ShellRunner first(std::move(options));

  ShellConfig second_config = first_config;
  second_config.args = {"/opt/quorvane/quorvane-agent", "--export-diagnostics", "/tmp/out dir/bundle.zip",
                        "quorvane://cuenta", "--minimized", "Quorvane://inicio/"};
  HeadlessShell second(second_config);
  bool second_setup_ran = false;
  const auto result = second.run([&]() -> std::expected<void, std::string> {
    second_setup_ran = true;
    return {};
  });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, 0);
  EXPECT_FALSE(second_setup_ran);

  received.wait(1, 1);
  std::lock_guard lock(received.mutex);
  ASSERT_EQ(received.launches.size(), 1U);
  EXPECT_EQ(received.launches[0].args, second_config.args);
  EXPECT_EQ(received.launches[0].working_folder, std::filesystem::current_path().string());
  ASSERT_EQ(received.deep_link_payloads.size(), 1U);
  EXPECT_EQ(received.deep_link_payloads[0], R"(["quorvane://cuenta","Quorvane://inicio/"])");
}

TEST(SingleInstanceShell, ALaunchWithoutLinksSendsNoDeepLinkEvent) {
  Received received;
  testing::RunnerOptions options;
  options.config = testing::test_config();
  const ShellConfig config = options.config;
  options.configure = [&](HeadlessShell& shell) {
    shell.set_second_instance_handler([&](const std::vector<std::string>& args, const std::string& cwd) {
      std::lock_guard lock(received.mutex);
      received.launches.push_back({args, cwd});
      received.changed.notify_all();
    });
    [[maybe_unused]] const ListenerId id = shell.listen(std::string(kDeepLinkEvent), [&](std::string_view payload) {
      std::lock_guard lock(received.mutex);
      received.deep_link_payloads.emplace_back(payload);
    });
  };
  testing::ShellRunner first(std::move(options));
  for (int launch = 0; launch < 2; ++launch) {
    HeadlessShell later(config);
    ASSERT_EQ(later.run({}).value_or(-1), 0);
  }
  received.wait(2, 0);
  std::lock_guard lock(received.mutex);
  EXPECT_TRUE(received.deep_link_payloads.empty());
}

TEST(SingleInstanceShell, DifferentApplicationsDoNotMeet) {
  testing::ShellRunner first({testing::test_config(), {}, {}, {}});
  testing::ShellRunner second({testing::test_config(), {}, {}, {}});
  EXPECT_FALSE(second.shell().window_state("main")->visible);  // both run as first instances
}

TEST(SingleInstanceShell, OnlyLaunchesOfOneScopeMeet) {
  ShellConfig config = testing::test_config();
  config.instance_scope = "/home/ana/.local/share/Quorvane";
  testing::ShellRunner first({config, {}, {}, {}});
  ShellConfig elsewhere = config;
  elsewhere.instance_scope = "/tmp/qv-e2e-1/Quorvane";
  testing::ShellRunner second({elsewhere, {}, {}, {}});
  EXPECT_FALSE(second.shell().window_state("main")->visible);  // another scope runs on its own

  ShellConfig again = config;
  again.args = {"/opt/quorvane/quorvane-agent", "--minimized"};
  HeadlessShell third(again);
  bool third_setup_ran = false;
  const auto ended = third.run([&]() -> std::expected<void, std::string> {
    third_setup_ran = true;
    return {};
  });
  ASSERT_TRUE(ended) << ended.error().message();
  EXPECT_EQ(*ended, 0);
  EXPECT_FALSE(third_setup_ran) << "the same scope hands over to the first instance";
}

// Speaks to the listener directly, as a broken or hostile local client would.
void send_raw(const std::string& name, const std::string& text) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length), 0);
  ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  ::shutdown(fd, SHUT_WR);
  char answer[8];
  [[maybe_unused]] const ssize_t n = ::recv(fd, answer, sizeof(answer), 0);
  ::close(fd);
}

TEST(SingleInstanceListener, UnreadableHandOversAreIgnoredAndLaterOnesStillArrive) {
  const std::string name = SingleInstance::name_for("com.quorvane.agent.raw." + std::to_string(::getpid()));
  auto claim = SingleInstance::claim(name, Launch{{"first"}, "/"});
  ASSERT_TRUE(claim) << claim.error().message();
  ASSERT_TRUE(claim->primary);
  Received received;
  claim->primary->start([&](Launch launch) {
    std::lock_guard lock(received.mutex);
    received.launches.push_back(std::move(launch));
    received.changed.notify_all();
  });

  send_raw(name, "not json");
  send_raw(name, R"({"args":"not a list","cwd":"/"})");
  send_raw(name, R"({"args":[1,2],"cwd":"/"})");
  send_raw(name, R"({"args":["x"]})");
  auto later = SingleInstance::claim(name, Launch{{"later", "quorvane://inicio"}, "/work"});
  ASSERT_TRUE(later) << later.error().message();
  EXPECT_TRUE(later->forwarded);
  EXPECT_FALSE(later->primary);

  received.wait(1, 0);
  std::lock_guard lock(received.mutex);
  ASSERT_EQ(received.launches.size(), 1U);
  EXPECT_EQ(received.launches[0].args, (std::vector<std::string>{"later", "quorvane://inicio"}));
  EXPECT_EQ(received.launches[0].working_folder, "/work");
}

TEST(SingleInstanceListener, TheNameIsFreeAgainOnceTheFirstInstanceEnds) {
  const std::string name = SingleInstance::name_for("com.quorvane.agent.free." + std::to_string(::getpid()));
  {
    auto first = SingleInstance::claim(name, Launch{});
    ASSERT_TRUE(first && first->primary);
  }
  auto again = SingleInstance::claim(name, Launch{});
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->primary);
  EXPECT_FALSE(again->forwarded);
}

}  // namespace
}  // namespace single_instance_test
}  // namespace qv::shell
