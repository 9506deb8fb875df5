// qv/async/linux/thread_name.cpp - setting and reading the OS name of the calling thread.
#include <pthread.h>

#include <array>

#include "qv/async/thread.hpp"

namespace qv::async {

std::string current_thread_name() {
  std::array<char, 64> buffer{};
  if (pthread_getname_np(pthread_self(), buffer.data(), buffer.size()) != 0) {
    return {};
  }
  return std::string(buffer.data());
}

namespace detail {

void set_current_thread_name(std::string_view name) {
  // A failure only leaves the inherited name; there is nothing to report.
  static_cast<void>(pthread_setname_np(pthread_self(), thread_name_for(name).c_str()));
}

}  // namespace detail

}  // namespace qv::async
