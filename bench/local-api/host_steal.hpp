// bench/local-api/host_steal.hpp - how much CPU time the host of this virtual machine took meanwhile.
//
// Read beside a latency figure: when the host takes a large share of the time the machine's CPUs
// had work, a thread woken on such a CPU waits for the host before it runs, and the figure is the
// host's as much as the code's.
//
//   const qv::bench::CpuTicks before = qv::bench::CpuTicks::now();
//   ...
//   state.counters["steal_pct"] = qv::bench::steal_percent(before);
#pragma once

#include <array>
#include <fstream>
#include <string>

namespace qv::bench {

// The machine's CPU time so far, in clock ticks: what its CPUs ran, and what the host running this
// virtual machine took from them while they had work ("steal").
struct CpuTicks {
  long long busy = 0;
  long long stolen = 0;

  static CpuTicks now() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    std::array<long long, 8> ticks{};  // user, nice, system, idle, iowait, irq, softirq, steal
    stat >> cpu;
    for (long long& field : ticks) stat >> field;
    return {ticks[0] + ticks[1] + ticks[2] + ticks[5] + ticks[6], ticks[7]};
  }
};

// The share, in percent, of the time the CPUs had work between `before` and now that the host took.
inline double steal_percent(const CpuTicks& before) {
  const CpuTicks after = CpuTicks::now();
  const long long stolen = after.stolen - before.stolen;
  const long long wanted = after.busy - before.busy + stolen;
  return wanted > 0 ? 100.0 * static_cast<double>(stolen) / static_cast<double>(wanted) : 0.0;
}

}  // namespace qv::bench
