// voice_engine/src/linux/system_info.cpp - the machine's facts from /proc, /sys, sysconf, the
// affinity mask and the compiler's CPU detection.
#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "qv/voice_engine/hardware_probe.hpp"

namespace qv::voice_engine {
namespace {

namespace fs = std::filesystem;

// Answers questions about memory, processors, core layout and CPU features for the hardware probe.
// The file-based answers start at root_, pass through read_text and are then parsed, while
// processor counts come from system calls and features from compiler builtins. An unreadable
// source turns into an empty value, a zero or a count of one rather than an error. Core counts
// combine a CPU list with the topology files of each listed CPU.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::uint64_t> read_number(const fs::path& path) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// "MemTotal:       16318644 kB" -> bytes.
std::uint64_t meminfo_bytes(const std::string& meminfo, std::string_view key) {
  std::istringstream lines(meminfo);
  std::string line;
  while (std::getline(lines, line)) {
    // The colon must follow the key directly, so a key that is only the beginning of a longer name
    // does not match.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t kilobytes = 0;
    if (!(fields >> kilobytes)) return 0;
    // Clamps instead of wrapping around. The 16318644 kB above gives 16710291456 bytes.
    return kilobytes > UINT64_MAX / 1024 ? UINT64_MAX : kilobytes * 1024;
  }
  return 0;
}

// Distinct (package, core) pairs among the listed processors; none when a topology is unreadable.
std::optional<std::uint32_t> physical_among(const fs::path& root, const std::vector<std::uint32_t>& cpus) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> cores;
  for (const std::uint32_t cpu : cpus) {
    const fs::path topology = root / "sys/devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
    const auto core = read_number(topology / "core_id");
    const auto package = read_number(topology / "physical_package_id");
    // One unreadable processor voids the whole count, since skipping it could report too few
    // cores.
    if (!core || !package) return std::nullopt;
    // Core ids can repeat in another package, hence the pair. Four processors with pairs (0,0),
    // (0,0), (0,1), (0,1) leave two entries, so two physical cores.
    cores.emplace(*package, *core);
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<std::uint32_t>(cores.size());
}

std::optional<std::vector<std::uint32_t>> listed(const fs::path& path) {
  const std::optional<std::string> text = read_text(path);
  if (!text) return std::nullopt;
  return parse_cpu_list(*text);
}

}  // namespace

MemoryFacts LinuxSystemInfo::memory() const {
  const std::optional<std::string> meminfo = read_text(root_ / "proc/meminfo");
  if (!meminfo) return {};
  return MemoryFacts{meminfo_bytes(*meminfo, "MemTotal"), meminfo_bytes(*meminfo, "MemAvailable")};
}

std::uint32_t LinuxSystemInfo::processor_count() const {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; the result is at least 1.
  return online > 0 ? static_cast<std::uint32_t>(online) : 1;
}

std::uint32_t LinuxSystemInfo::available_parallelism() const {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // Pid 0 means the calling thread. A restricted affinity mask makes this smaller than
  // processor_count.
  if (::sched_getaffinity(0, sizeof(mask), &mask) != 0) return 1;
  const int count = CPU_COUNT(&mask);
  return count > 0 ? static_cast<std::uint32_t>(count) : 1;
}

std::string LinuxSystemInfo::brand() const {
  const std::optional<std::string> cpuinfo = read_text(root_ / "proc/cpuinfo");
  if (!cpuinfo) return {};
  std::istringstream lines(*cpuinfo);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("model name")) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // The first matching line decides, and the text after the colon is returned as it stands,
    // including leading spaces.
    return line.substr(colon + 1);
  }
  return {};
}

std::optional<std::uint32_t> LinuxSystemInfo::physical_cores() const {
  const auto online = listed(root_ / "sys/devices/system/cpu/online");
  if (!online || online->empty()) return std::nullopt;
  return physical_among(root_, *online);
}

std::optional<CoreTypes> LinuxSystemInfo::core_types() const {
  const auto performance = listed(root_ / "sys/devices/cpu_core/cpus");
  const auto efficiency = listed(root_ / "sys/devices/cpu_atom/cpus");
  // Both lists have to be readable before the machine is described as having two core types.
  if (!performance || !efficiency) return std::nullopt;
  const std::optional<std::uint32_t> big = physical_among(root_, *performance);
  if (!big) return std::nullopt;
  // The two sides fail differently: an unreadable performance topology gives no answer at all,
  // while an unreadable efficiency topology counts as 0 efficiency cores.
  const std::uint32_t little = efficiency->empty() ? 0 : physical_among(root_, *efficiency).value_or(0);
  return CoreTypes{*big, little};
}

voice_core::CpuFeatures LinuxSystemInfo::features() const {
  voice_core::CpuFeatures features;
#if defined(__x86_64__)
  // Fills the data that __builtin_cpu_supports reads, so it comes first. On other architectures
  // the default-constructed features are returned.
  __builtin_cpu_init();
  features.avx2 = __builtin_cpu_supports("avx2") != 0;
  features.avx512 = __builtin_cpu_supports("avx512f") != 0;
  features.fma = __builtin_cpu_supports("fma") != 0;
  features.f16c = __builtin_cpu_supports("f16c") != 0;
#endif
  return features;
}

}  // namespace qv::voice_engine
