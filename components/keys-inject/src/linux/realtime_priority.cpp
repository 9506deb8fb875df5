// linux/realtime_priority.cpp - SCHED_FIFO for the input worker where the process is allowed it.
#include "realtime_priority.hpp"

#include <pthread.h>
#include <sched.h>

namespace qv::keys_inject::detail {

bool request_realtime_priority() noexcept {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace qv::keys_inject::detail
