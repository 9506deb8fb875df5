// shell/config/app_version.hpp - the version of this program.
//
// The version is the CMake project's VERSION, written into a translation unit of its own when the
// build is configured (app_version.cpp.in). That unit is the only difference between the agent
// and the second program the update tests install, built from the same libraries with the next
// version (app/main/CMakeLists.txt).
//
// Lives on: any thread (a constant).
#pragma once

#include <string_view>

namespace qv::app::shell_config {

// "0.1.44153"
[[nodiscard]] std::string_view app_version();

}  // namespace qv::app::shell_config
