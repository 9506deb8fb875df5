// main/agent_restart.cpp - the restart request, and the checkpoint and exec after the loop.
#include "main/agent_restart.hpp"

#include <fmt/core.h>

#include <memory>

#include "main/database_checkpoint.hpp"
#include "qv/log/file_sink.hpp"
#include "qv/log/log.hpp"
#include "qv/updates_core/installation.hpp"
#include "updates/services/plugin_backend.hpp"

namespace qv::app::main {
namespace {

// Puts the running version back as the current one, when the program belongs to an installation.
void restore_running_version(const std::filesystem::path& running_program) {
  auto at = updates_core::find_installation(running_program);
  if (!at) return;
  if (auto restored = updates_core::make_current(*at, at->running_version); !restored) {
    log::Target{"updates"}.warn("update.restore_failed", {{"error", restored.error().description}});
  }
}

}  // namespace

void AgentRestart::request_restart(std::filesystem::path executable) {
  {
    std::lock_guard lock(mutex_);
    program_ = std::move(executable);
  }
  shell_.request_restart();
}

std::optional<std::filesystem::path> AgentRestart::program() const {
  std::lock_guard lock(mutex_);
  return program_;
}

int restart_into(const std::filesystem::path& program, RestartInputs inputs) {
  checkpoint_database(inputs.database);
  // The exec ends the log writer's thread: every line is written first, and lines after a failed
  // exec go to a file sink of their own.
  const bool file_logging = inputs.log_file->has_value();
  inputs.log_file->reset();
  const qv::shell::Error failed = inputs.exec(program, inputs.arguments);

  std::shared_ptr<log::FileSink> sink;
  if (file_logging) {
    auto started = log::FileSink::start({.folder = inputs.logs_dir, .user_folders = log::UserFolders::from_environment(),
                                         .now_unix_ms = {}, .files = {}});
    if (started) {
      sink = std::move(*started);
      static_cast<void>(log::set_sink(sink));
    }
  }
  static_cast<void>(updates::map_plugin_error({updates_core::UpdateFailure::Server, failed.message()}));
  restore_running_version(inputs.running_program);
  if (sink) sink->stop();
  const qv::shell::Error again = inputs.exec(inputs.running_program, inputs.arguments);
  fmt::print(stderr, "error al reiniciar el agente de Quorvane: {}\n", again.message());
  return 1;
}

}  // namespace qv::app::main
