// qv/bench/percentile.hpp - the value below which a given share of a benchmark's samples lie.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv::bench {

// The sample at `fraction` (0 to 1) of `sorted`, which is in ascending order: the nearest rank at or
// below it. An empty sample gives zero.
template <typename T>
[[nodiscard]] T sorted_percentile(const std::vector<T>& sorted, double fraction) {
  if (sorted.empty()) return T{};
  return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

// The same for samples in any order.
[[nodiscard]] inline double percentile(std::vector<double> values, double fraction) {
  std::ranges::sort(values);
  return sorted_percentile(values, fraction);
}

}  // namespace qv::bench
