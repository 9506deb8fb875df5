// tests/e2e_page_files.hpp - the policy probe page of the e2e test, embedded by the generator.
#pragma once

#include <span>

#include "shell/config/embedded_file.hpp"

namespace qv::app::shell_config::testing {

[[nodiscard]] std::span<const EmbeddedFile> e2e_page_files();

}  // namespace qv::app::shell_config::testing
