// shell/config/permission_sets.hpp - the shell's default permission sets, expanded.
//
// The shell names its permissions by area ("core:window:default"); each default set stands for a
// list of operations of that area, and "core:default" for the default sets of every core area.
// `expand_permission_set` gives the operation keys ("plugin:window|title") a set stands for.
//
// Lives on: any thread (static data).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::app::shell_config {

// The operation keys of a set, in the shell's order; empty for an unknown set.
[[nodiscard]] std::vector<std::string> expand_permission_set(std::string_view set);

}  // namespace qv::app::shell_config
