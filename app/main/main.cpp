// app/main/main.cpp - process entry of quorvane-agent.
#include <string>
#include <vector>

#include "main/entry.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return qv::app::main::run_application(std::move(args));
}
