// Tests of raising the soft limit on open descriptors, in a child process so that this one keeps
// its own limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "main/open_file_limit.hpp"

namespace qv::app::main {
namespace open_file_limit_test {
namespace {

// The child's exit status: 0 when the soft limit, lowered to `soft` first, ends at the hard one.
int raised_in_child(rlim_t soft) {
  const pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    const std::uint64_t reported = raise_open_file_limit();
    getrlimit(RLIMIT_NOFILE, &limit);
    _exit(limit.rlim_cur == limit.rlim_max && reported == limit.rlim_cur ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
  for (const rlim_t soft : {rlim_t{64}, rlim_t{1024}, RLIM_INFINITY}) {
    SCOPED_TRACE(soft);
    EXPECT_EQ(raised_in_child(soft), 0);
  }
}

}  // namespace
}  // namespace open_file_limit_test
}  // namespace qv::app::main
