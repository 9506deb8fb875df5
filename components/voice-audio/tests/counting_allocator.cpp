// counting_allocator.cpp - the test executable's global operator new, counting per thread.
#include "counting_allocator.hpp"

#include <cstdlib>
#include <new>

namespace {
// Replaces the global allocation operators with malloc and free, and counts a thread's allocations
// while that thread has counting on.
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;
}  // namespace

namespace qv::voice_audio::test {

std::size_t count_allocations(bool on) {
  // Read before the reset, so switching on returns the earlier count.
  const std::size_t count = t_allocations;
  if (on) t_allocations = 0;
  t_counting = on;
  return count;
}

}  // namespace qv::voice_audio::test

void* operator new(std::size_t size) {
  if (t_counting) ++t_allocations;
  // malloc(0) may return null, which would look like exhausted memory.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array counts once.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
