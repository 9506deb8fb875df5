// qv/bench/figures.hpp - the console report plus the figures a benchmark compares at its end.
//
// `FiguresReporter` prints what the console reporter prints and keeps, for every benchmark run,
// its counters (items_per_second included). Under repetitions it keeps the median, so figures
// compared at the end are medians of runs taken in the same process; with
// --benchmark_enable_random_interleaving the runs of all benchmarks are interleaved, which is
// what makes ratios trustworthy on a shared, noisy machine. `run_with_figures` runs the
// benchmarks with three interleaved repetitions (or as many as the caller asks) unless the command
// line says otherwise.
//
// Lives on: the benchmark's main thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::bench {

class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      std::map<std::string, double>& kept = figures_[run.run_name.str()];
      for (const auto& [name, counter] : run.counters) kept[name] = counter.value;
    }
  }

  // The median (or only) value of `counter` for the benchmark named `name` (without the
  // repetition suffixes), if it ran.
  [[nodiscard]] std::optional<double> figure(std::string_view name, std::string_view counter) const {
    const auto run = figures_.find(std::string(name));
    if (run == figures_.end()) return std::nullopt;
    const auto value = run->second.find(std::string(counter));
    if (value == run->second.end()) return std::nullopt;
    return value->second;
  }

 private:
  std::map<std::string, std::map<std::string, double>> figures_;
};

// Runs the benchmarks of this executable into `reporter`: `repetitions` runs each, interleaved,
// medians reported, unless the command line sets repetitions itself.
inline void run_with_figures(int argc, char** argv, FiguresReporter& reporter, int repetitions = 3) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitions_given = false;
  for (char* arg : args) {
    if (std::string_view(arg).starts_with("--benchmark_repetitions")) repetitions_given = true;
  }
  std::string repetitions_flag = "--benchmark_repetitions=";
  repetitions_flag += std::to_string(repetitions);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (!repetitions_given) {
    args.push_back(repetitions_flag.data());
    args.push_back(interleave);
    args.push_back(aggregates);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

// Prints one figure on a line of its own; a benchmark that did not run says so.
inline void print_figure(std::string_view label, std::optional<double> value, std::string_view unit) {
  if (value) {
    std::printf("%-58.*s %12.0f %.*s\n", static_cast<int>(label.size()), label.data(), *value,
                static_cast<int>(unit.size()), unit.data());
  } else {
    std::printf("%-58.*s %12s\n", static_cast<int>(label.size()), label.data(), "(not run)");
  }
}

// Prints `a / b` with the goal it is held to (for example ">= 0.5").
inline void print_ratio(std::string_view label, std::optional<double> a, std::optional<double> b, std::string_view goal) {
  if (a && b && *b > 0) {
    std::printf("%-58.*s %12.2f   (goal %.*s)\n", static_cast<int>(label.size()), label.data(), *a / *b,
                static_cast<int>(goal.size()), goal.data());
  } else {
    std::printf("%-58.*s %12s\n", static_cast<int>(label.size()), label.data(), "(not run)");
  }
}

}  // namespace qv::bench
