// qv/voice_native_sys/linux/os_linux.cpp - page memory, processor sets and thread settings on Linux.
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "os_impl.hpp"

namespace qv::voice_native_sys::os {

namespace {

constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

// Large blocks (weights, caches) are aligned to 2 MiB and offered transparent huge pages: fewer
// TLB misses when a matrix product streams through hundreds of megabytes.
void* map_pages(std::size_t bytes, std::size_t* mapped) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192. Zero bytes still take
  // one page, since mmap refuses an empty length.
  const std::size_t size = bytes == 0 ? page : (bytes + page - 1) / page * page;
  if (size < kHugePage) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    *mapped = size;
    return p;
  }
  // mmap only promises page alignment, so one extra huge page is reserved to leave room for an
  // aligned start. If raw lies 1 MiB past a 2 MiB boundary, the first 1 MiB and the last 1 MiB are
  // given back below.
  const std::size_t span = size + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = aligned + size;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  void* p = reinterpret_cast<void*>(aligned);
  // The result is ignored because this is a hint; without huge pages the block works with ordinary
  // ones.
  madvise(p, size, MADV_HUGEPAGE);
  *mapped = size;
  return p;
}

// The length must be the one map_pages stored in *mapped, not the byte count first asked for.
void unmap_pages(void* base, std::size_t mapped) {
  if (base != nullptr) munmap(base, mapped);
}

std::vector<int> allowed_cpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int i = 0; i < CPU_SETSIZE; ++i) {
      if (CPU_ISSET(i, &set)) cpus.push_back(i);
    }
  }
  // The list is never empty: if the affinity call fails, processor 0 stands in.
  if (cpus.empty()) cpus.push_back(0);
  return cpus;
}

void name_current_thread(std::string_view name) {
  char buf[16] = {};
  // Linux allows 15 characters and a terminator and rejects longer names, so a 20-character name
  // keeps its first 15; the zeroed buffer supplies the terminator.
  std::memcpy(buf, name.data(), name.size() < 15 ? name.size() : 15);
  pthread_setname_np(pthread_self(), buf);
}

std::string_view cpu_brand() {
  // The file is read once, on the first call; the static string keeps the returned view valid
  // afterwards.
  static const std::string brand = [] {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("model name", 0) == 0) {
        const auto colon = line.find(':');
        // Skips the colon and the space after it. The length test keeps substr from throwing on a
        // line that ends at the colon.
        if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
      }
    }
    return std::string("CPU");
  }();
  return brand;
}

}  // namespace qv::voice_native_sys::os
