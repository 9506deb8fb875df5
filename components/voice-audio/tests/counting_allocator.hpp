// counting_allocator.hpp - counts the heap allocations a thread makes while counting is on.
#pragma once

#include <cstddef>

namespace qv::voice_audio::test {

// Switches counting on this thread on (from zero) or off; returns the count so far.
std::size_t count_allocations(bool on);

}  // namespace qv::voice_audio::test
