// tests/browser/chrome_process_test.cpp - the child gets the null device and none of the agent's descriptors.
#include "qv/tiktok_capture/browser/chrome_process.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <system_error>
#include <thread>

namespace qv::tiktok_capture {
namespace chrome_process_test {
namespace {

// A pipe whose write end lacks close-on-exec, as Asio's accepted sockets do.
struct InheritablePipe {
  int read_end = -1;
  int write_end = -1;
  InheritablePipe() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe(ends), 0);
    read_end = ends[0];
    write_end = ends[1];
  }
  ~InheritablePipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
  InheritablePipe(const InheritablePipe&) = delete;
  InheritablePipe& operator=(const InheritablePipe&) = delete;
};

TEST(ChromeProcess, TheChildHoldsNoDescriptorOfTheAgent) {
  InheritablePipe pipe;
  auto child = ChromeProcess::spawn("/bin/sleep", {"30"});
  ASSERT_TRUE(child.has_value()) << child.error();

  // spawn returns once the child has run exec, so the descriptors are settled by now: with
  // our write end closed, the read end hangs up at once unless the child still holds a copy.
  ::close(pipe.write_end);
  pipe.write_end = -1;
  pollfd watch{pipe.read_end, POLLIN, 0};
  ASSERT_EQ(::poll(&watch, 1, 0), 1);
  EXPECT_NE(watch.revents & POLLHUP, 0);
  EXPECT_TRUE(child->kill().has_value());
}

TEST(ChromeProcess, TheChildEndsWithTheThreadThatSpawnedItAndExecErrorsAreReturned) {
  std::optional<ChromeProcess> child;
  std::thread([&] {
    auto spawned = ChromeProcess::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(spawned.has_value()) << spawned.error();
    child.emplace(std::move(*spawned));
  }).join();
  ASSERT_TRUE(child.has_value());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!child->try_wait() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(child->try_wait().has_value()) << "the child outlived the thread that started it";
  EXPECT_EQ(child->try_wait()->signal, SIGTERM);

  const auto missing = ChromeProcess::spawn("/nonexistent/chromium", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::system_category().message(ENOENT));
}

}  // namespace
}  // namespace chrome_process_test
}  // namespace qv::tiktok_capture
