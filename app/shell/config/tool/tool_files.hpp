// shell/config/tool/tool_files.hpp - the file reading and writing the build-time generators share.
//
// `read_file` returns a file's bytes; `write_atomically` writes a generated source to
// "<output>.tmp" and renames it over `output`, so a build never sees a half-written file.
// Errors: std::runtime_error naming the file (and std::filesystem::filesystem_error from the rename);
// the tools' main functions print it and exit with 1.
//
// Lives on: the tool's only thread.
#pragma once

#include <filesystem>
#include <string>

namespace qv::app::shell_config::tool {

[[nodiscard]] std::string read_file(const std::filesystem::path& path);

void write_atomically(const std::filesystem::path& output, const std::string& text);

}  // namespace qv::app::shell_config::tool
