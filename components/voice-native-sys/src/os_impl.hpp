// qv/voice_native_sys/os_impl.hpp - the few OS services the runtime needs: page memory,
// processor sets and thread names. Implemented in src/linux/.
#pragma once

#include <cstddef>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::voice_native_sys::os {

// Zeroed, page-aligned memory of at least `bytes` (rounded up to pages; `*mapped` receives the
// mapped size). Null when refused.
void* map_pages(std::size_t bytes, std::size_t* mapped);
void unmap_pages(void* base, std::size_t mapped);

// The processors this process may run on, in ascending order (at least one entry).
std::vector<int> allowed_cpus();
// Names the calling thread (cut to 15 bytes).
void name_current_thread(std::string_view name);
// The processor's brand text, or "CPU".
std::string_view cpu_brand();

}  // namespace qv::voice_native_sys::os
