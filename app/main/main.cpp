// app/main/main.cpp - process entry of quorvane-agent.
//
// Until the application shell lands the executable only reports its version.
#include <fmt/core.h>

int main() {
  fmt::print("quorvane-agent {}\n", QV_AGENT_VERSION);
  return 0;
}
