// main/open_file_limit.cpp - raising the soft limit on open descriptors to the hard one.
#include "main/open_file_limit.hpp"

#include <sys/resource.h>

namespace qv::app::main {

std::uint64_t raise_open_file_limit() noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == limit.rlim_max) return limit.rlim_cur;
  const rlim_t inherited = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return inherited;
  return limit.rlim_cur;
}

}  // namespace qv::app::main
