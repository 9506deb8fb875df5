// qv/live_actions/metrics.cpp - latency samples and their rank percentiles.
#include "qv/live_actions/metrics.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::live_actions {

// At most kMaxLatencySamples are kept, and the oldest sample leaves first.
void LatencySamples::add(std::chrono::nanoseconds latency) {
  samples_.push_back(latency);
  if (samples_.size() > kMaxLatencySamples) samples_.pop_front();
}

// Nearest-rank percentile without interpolation: p 0.5 over 5 samples gives rank 3, so the third
// smallest is returned.
std::optional<double> LatencySamples::percentile_ms(double p) const {
  if (samples_.empty()) return std::nullopt;
  std::vector<std::chrono::nanoseconds> sorted(samples_.begin(), samples_.end());
  std::sort(sorted.begin(), sorted.end());
  const double rank = std::ceil(p * static_cast<double>(sorted.size()));
  // Ranks below 1 take the smallest sample, ranks past the end the largest.
  const std::size_t index = rank < 1 ? 0 : std::min(static_cast<std::size_t>(rank) - 1, sorted.size() - 1);
  // Splitting off whole seconds turns 1,234,500,000 ns into 1000 + 234.5 ms.
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(sorted[index]);
  const auto rest = sorted[index] - whole_seconds;
  return static_cast<double>(whole_seconds.count()) * 1000.0 + static_cast<double>(rest.count()) / 1'000'000.0;
}

}  // namespace qv::live_actions
