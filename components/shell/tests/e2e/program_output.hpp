// tests/e2e/program_output.hpp - runs a desktop tool (xwininfo, xprop, import) and keeps its output.
//
// Lives on: the calling thread; blocks until the program ends.
#pragma once

#include <string>
#include <vector>

namespace qv::shell::e2e {

struct ProgramOutput {
  int exit_code = -1;
  std::string out;
};

// argv[0] is looked up on PATH; no shell is involved.
[[nodiscard]] ProgramOutput run_program(const std::vector<std::string>& argv);

// The text after `label` on the first line that contains it, trimmed ("" when absent).
[[nodiscard]] std::string field_after(const std::string& text, const std::string& label);

}  // namespace qv::shell::e2e
