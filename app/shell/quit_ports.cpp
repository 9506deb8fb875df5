// shell/quit_ports.cpp - the stand-ins for the update exit hook and the rules quit guard.
#include "shell/quit_ports.hpp"

namespace qv::app::shell {

void ImmediateExit::spawn_exit_task() { exit_.request_exit(0); }

void UnguardedQuit::on_quit_requested() { hook_.spawn_exit_task(); }

}  // namespace qv::app::shell
