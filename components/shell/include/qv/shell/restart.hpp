// qv/shell/restart.hpp - starting the application again in place of this process.
//
// A restart is an exit whose code is kRestartExitCode (ShellHost::request_restart); once `run`
// has answered it and the application has shut down, `exec_program` replaces the process with
// the program, keeping its process id. Every descriptor above standard error is marked
// close-on-exec first, so the new program inherits none of this one's files, sockets or pipes;
// the marks do not close anything in this process, which keeps working when the exec fails.
//
// Lives on: the thread that ends the process, after the shell's loop has ended.
// Errors: qv::shell::Error (Io, with the system's text).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "qv/shell/error.hpp"

namespace qv::shell {

// The largest signed 32-bit value.
inline constexpr int kRestartExitCode = 2147483647;

// Runs `program` with `args` (program name first) and the same environment; returns only when
// that fails, with the reason.
[[nodiscard]] Error exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace qv::shell
