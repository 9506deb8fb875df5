// main/open_file_limit.hpp - the agent takes every open descriptor its hard limit allows.
//
// A desktop session often starts programs with a soft limit of 1024 descriptors and a far higher
// hard one; the local API's connections, Chrome's pipes, the database and the logs all draw on
// the soft one. Raising it to the hard limit needs no privilege, so the agent does it at start.
//
// Lives on: the process's main thread, before any other thread starts.
#pragma once

#include <cstdint>

namespace qv::app::main {

// Sets the soft RLIMIT_NOFILE to the hard one and returns the soft limit then in force: the
// inherited one when it cannot be set, 0 when it cannot be read.
[[nodiscard]] std::uint64_t raise_open_file_limit() noexcept;

}  // namespace qv::app::main
