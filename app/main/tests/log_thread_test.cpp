// The start-up stop when the log writer's thread cannot start. This test has an executable of its
// own: the process-wide logger can be installed once, so in a process where another test already
// installed one the agent would never try to start the thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>

#include "main/agent.hpp"
#include "main/agent_areas.hpp"
#include "qv/shell/headless_shell.hpp"
#include "qv/testing/temp_folder.hpp"

namespace qv::app::main {
namespace log_thread_test {
namespace {

std::size_t default_stack_bytes() {
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
  }
  return bytes;
}

// Leaves the process less free address space than one thread stack takes, so the next thread
// cannot start while small allocations still succeed.
void leave_no_room_for_a_thread() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) +
                       std::min<std::size_t>(default_stack_bytes() / 2, std::size_t{1} << 20);
  const struct rlimit address_space{limit, limit};
  ::setrlimit(RLIMIT_AS, &address_space);
}

// The setup's outcome and its steps, "|"-separated, as the child process reports them.
std::string setup_without_room_for_the_log_thread(const std::filesystem::path& root) {
  qv::shell::ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.log-thread-test", "0.1.44153"};
  config.single_instance = false;
  qv::shell::HeadlessShell shell(config);
  AgentOptions options;
  options.version = "0.1.44153";
  options.api_base_url = "http://127.0.0.1:9";
  options.root = root;
  options.areas = inert_areas();
  options.runtime = async::RuntimeOptions{2, 2};
  Agent agent(shell, std::move(options));  // the runtime's threads start here, before the limit
  leave_no_room_for_a_thread();
  const std::expected<void, std::string> done = agent.setup();
  std::string report = done ? std::string("started") : done.error();
  for (const std::string& step : agent.steps()) report += "|" + step;
  return report;
}

TEST(LogThreadStartUp, ALogThreadThatCannotStartStopsTheStartUpAfterTheCoreStep) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit leaves the sanitizer no room";
#else
  const qv::testing::TempFolder root("qv-log-thread-");
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit stays in the child; it reports through the pipe and leaves without unwinding.
    ::close(pipe_ends[0]);
    const std::string report = setup_without_room_for_the_log_thread(root.path());
    [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n = 0; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(report.starts_with("no se pudo iniciar el hilo de escritura del registro")) << report;
  EXPECT_TRUE(report.ends_with("|core")) << "no step after the core one: " << report;
  EXPECT_FALSE(std::filesystem::exists(root.path() / "Quorvane" / "data" / "agent.db"))
      << "the store is never opened";
#endif
}

}  // namespace
}  // namespace log_thread_test
}  // namespace qv::app::main
