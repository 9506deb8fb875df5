// main/previous_versions.cpp - removing the versions the running one no longer needs.
#include "main/previous_versions.hpp"

#include <expected>
#include <string>

#include "qv/log/log.hpp"
#include "qv/updates_core/installation.hpp"

namespace qv::app::main {

// Packs the disk work into one closure that owns the program path, runs it on the blocking pool
// and logs a failure only after the await, so the task that calls it gets no error back.
boost::asio::awaitable<void> remove_previous_versions(async::Runtime& runtime, std::filesystem::path running_program) {
  auto remove = [program = std::move(running_program)]() -> std::expected<void, std::string> {
    auto at = updates_core::find_installation(program);
    // No installation found counts as success, so running from a build tree logs no warning.
    if (!at) return {};
    auto removed = updates_core::remove_other_versions(*at);
    if (!removed) return std::unexpected(removed.error().description);
    return {};
  };
  const std::expected<void, std::string> done = co_await runtime.run_blocking(std::move(remove));
  if (!done) log::Target{"updates"}.warn("update.cleanup_failed", {{"error", done.error()}});
}

}  // namespace qv::app::main
