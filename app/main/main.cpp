// app/main/main.cpp - process entry of quorvane-agent.
#include <string>
#include <vector>

#include "main/entry.hpp"
#include "main/open_file_limit.hpp"
#include "qv/db/allocator.hpp"

int main(int argc, char** argv) {
  // Before any thread starts: the allocator settings and the descriptor limit apply to the whole
  // process. Where the limit cannot be raised, the inherited one stays.
  qv::db::keep_freed_memory();
  static_cast<void>(qv::app::main::raise_open_file_limit());
  std::vector<std::string> args(argv, argv + argc);
  return qv::app::main::run_application(std::move(args));
}
