// qv/log/linux/thread_name.cpp - pthread thread names.
#include "thread_name.hpp"

#include <pthread.h>

#include <string>

namespace qv::log::detail {

void name_thread(std::thread& thread, std::string_view name) {
  constexpr std::size_t kMaxNameBytes = 15;
  const std::string kept(name.substr(0, kMaxNameBytes));
  // A failure only leaves the inherited name; there is nothing to report.
  static_cast<void>(pthread_setname_np(thread.native_handle(), kept.c_str()));
}

}  // namespace qv::log::detail
