// tests/exec_program_test.cpp - the restart's exec: the new program runs in this process's place
// with the given arguments and inherits no descriptor but the standard three; a failed exec
// returns its reason and leaves this process's descriptors open.
#include "qv/shell/restart.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::shell {
namespace exec_program_test {
namespace {

// What the child, after opening descriptors without close-on-exec and calling exec_program,
// printed on its standard output.
std::string output_of_exec(const std::vector<std::string>& args) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::open("/dev/null", O_RDONLY);  // inherited unless marked
    int spare[2];
    static_cast<void>(::pipe(spare));
    const Error failed = exec_program("/bin/sh", args);
    ::_exit(failed.code == Code::Io ? 3 : 4);
  }
  ::close(out[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n = 0; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

TEST(ExecProgram, TheNewProgramGetsTheArgumentsAndOnlyTheStandardDescriptors) {
  // ls, a process of its own, lists the descriptors of the shell the exec started.
  const std::string listed =
      output_of_exec({"sh", "-c", "echo \"$0 $1\"; ls /proc/$$/fd", "quorvane-agent", "--minimized"});
  EXPECT_EQ(listed, "quorvane-agent --minimized\n0\n1\n2\n");
}

TEST(ExecProgram, AFailedExecAnswersWhyAndKeepsTheDescriptorsOpen) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const Error failed = exec_program("/nonexistent/quorvane-agent", {"quorvane-agent"});
  EXPECT_EQ(failed.code, Code::Io);
  EXPECT_NE(failed.detail.find("/nonexistent/quorvane-agent"), std::string::npos) << failed.detail;
  EXPECT_EQ(::write(pipe_ends[1], "x", 1), 1);
  char got = 0;
  EXPECT_EQ(::read(pipe_ends[0], &got, 1), 1);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace exec_program_test
}  // namespace qv::shell
