// diagnostics/os_release.hpp - reading the os-release file of a Linux system.
//
// The file holds lines `KEY=value`; a value may be quoted with "..." or '...', and inside double
// quotes "\" escapes one of `"`, `\`, `$` and "`". Blank lines, comments ("#") and lines that are
// not assignments are skipped; a key given twice keeps its later value.
//
// Lives on: any thread (pure function).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qv::app::diagnostics {

[[nodiscard]] std::map<std::string, std::string, std::less<>> parse_os_release(std::string_view text);

}  // namespace qv::app::diagnostics
