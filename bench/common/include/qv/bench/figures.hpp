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
// `print_goal` writes a goal of the run on a line of its own, "goal | what | figure | floor |
// goal | verdict", which scripts/bench gathers into one table at its end.
//
// Lives on: the benchmark's main thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// One goal of the run: its figure, the floor it is held to ("-" when none) and the goal, with the
// verdict; a figure that did not come (its benchmark did not run or was filtered out) reads
// "not run".
inline void print_goal(std::string_view what, std::string_view figure, std::string_view floor, std::string_view goal,
                       std::optional<bool> met) {
  const std::string_view verdict = met ? (*met ? "met" : "MISSED") : "not run";
  std::printf("goal | %.*s | %.*s | %.*s | %.*s | %.*s\n", static_cast<int>(what.size()), what.data(),
              static_cast<int>(figure.size()), figure.data(), static_cast<int>(floor.size()), floor.data(),
              static_cast<int>(goal.size()), goal.data(), static_cast<int>(verdict.size()), verdict.data());
}

// `value` with its unit, "-" when there is none.
[[nodiscard]] inline std::string figure_text(std::optional<double> value, std::string_view unit, int decimals = 0) {
  if (!value) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s%.*s", decimals, *value, unit.empty() ? "" : " ",
                static_cast<int>(unit.size()), unit.data());
  return text;
}

// Prints `a / b` with the goal it is held to (for example ">= 0.5"). A goal that is a comparison
// with a number (">= x", "<= x") is also printed as a goal line with its verdict; other texts
// ("for reference") are notes.
inline void print_ratio(std::string_view label, std::optional<double> a, std::optional<double> b, std::string_view goal) {
  const std::optional<double> ratio = a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
  if (ratio) {
    std::printf("%-58.*s %12.2f   (goal %.*s)\n", static_cast<int>(label.size()), label.data(), *ratio,
                static_cast<int>(goal.size()), goal.data());
  } else {
    std::printf("%-58.*s %12s\n", static_cast<int>(label.size()), label.data(), "(not run)");
  }
  const bool at_least = goal.starts_with(">= ");
  if (!at_least && !goal.starts_with("<= ")) return;
  const double bound = std::strtod(std::string(goal.substr(3)).c_str(), nullptr);
  std::optional<bool> met;
  if (ratio) met = at_least ? *ratio >= bound : *ratio <= bound;
  print_goal(label, figure_text(ratio, "", 2), "-", goal, met);
}

// A floor or figure given as a ratio goal: `value` at least `least`.
inline void print_at_least(std::string_view what, std::optional<double> value, std::string_view unit, int decimals,
                           double least, std::string_view floor = "-") {
  print_goal(what, figure_text(value, unit, decimals), floor,
             ">= " + figure_text(least, unit, decimals), value ? std::optional<bool>(*value >= least) : std::nullopt);
}

// A figure held to a ceiling: `value` at most `most`.
inline void print_at_most(std::string_view what, std::optional<double> value, std::string_view unit, int decimals,
                          double most) {
  print_goal(what, figure_text(value, unit, decimals), "-", "<= " + figure_text(most, unit, decimals),
             value ? std::optional<bool>(*value <= most) : std::nullopt);
}

// A p99 in microseconds held to the p99 of its floor taken in the same run: at most `factor` times
// the floor plus `margin_us`. The absolute goal, `absolute_us`, is printed on the line beside it.
inline void print_floor_goal(std::string_view what, std::optional<double> p99_us, std::optional<double> floor_p99_us,
                             double factor, double margin_us, double absolute_us) {
  std::string goal = "<= ";
  if (factor != 1.0) goal += figure_text(factor, "", 1) + " x ";
  goal += "floor";
  if (margin_us != 0.0) goal += " + " + figure_text(margin_us, "us");
  std::optional<bool> met;
  if (p99_us && floor_p99_us) met = *p99_us <= factor * *floor_p99_us + margin_us;
  print_goal(std::string(what) + " p99", figure_text(p99_us, "us"), figure_text(floor_p99_us, "us"), goal, met);
  print_goal(std::string(what) + " p99, absolute", figure_text(p99_us, "us"), "-",
             "<= " + figure_text(absolute_us, "us"), p99_us ? std::optional<bool>(*p99_us <= absolute_us) : std::nullopt);
}

}  // namespace qv::bench
