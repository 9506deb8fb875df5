// tests/e2e_page_scripts.hpp - the policy hashes of the probe page's inline scripts, generated.
#pragma once

#include <span>
#include <string_view>

namespace qv::app::shell_config::testing {

[[nodiscard]] std::span<const std::string_view> e2e_page_script_hashes();

}  // namespace qv::app::shell_config::testing
