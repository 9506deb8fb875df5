// tests/fixture_files.hpp - the fixture folder tests/fixture_assets, embedded by the generator.
#pragma once

#include <span>

#include "shell/config/embedded_file.hpp"

namespace qv::app::shell_config::testing {

[[nodiscard]] std::span<const EmbeddedFile> fixture_files();

}  // namespace qv::app::shell_config::testing
