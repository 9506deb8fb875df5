// app/main/main.cpp - process entry of quorvane-agent.
#include <string>
#include <vector>

#include "main/entry.hpp"
#include "qv/db/allocator.hpp"

int main(int argc, char** argv) {
  // Before any thread starts: the allocator settings apply to the whole process.
  qv::db::keep_freed_memory();
  std::vector<std::string> args(argv, argv + argc);
  return qv::app::main::run_application(std::move(args));
}
