// main/previous_versions.hpp - the version that started after an update removes the one before it.
//
// `remove_previous_versions` finds the installation of the running program and removes every
// version folder other than the running one and the current one, with what an interrupted install
// left (updates_core::remove_other_versions), on the runtime's blocking pool. A program that is
// not installed in versions (a build tree, a system package) changes nothing; a failed removal
// logs WARN "update.cleanup_failed" {error}.
//
// Lives on: a task of the runtime.
#pragma once

#include <filesystem>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"

namespace qv::app::main {

[[nodiscard]] boost::asio::awaitable<void> remove_previous_versions(async::Runtime& runtime,
                                                                    std::filesystem::path running_program);

}  // namespace qv::app::main
