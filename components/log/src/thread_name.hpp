// qv/log/thread_name.hpp - naming the log writer thread as the operating system shows it.
//
// Lives on: the thread that started `thread`.
#pragma once

#include <string_view>
#include <thread>

namespace qv::log::detail {

// Names a running thread; the OS keeps the first 15 bytes ("tracing-appende"). Naming it from the
// thread that started it means the name is there as soon as the start returns.
void name_thread(std::thread& thread, std::string_view name);

}  // namespace qv::log::detail
