// shell/config/tool/tool_files.cpp - whole-file reads and a write through a temporary file.
#include "shell/config/tool/tool_files.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv::app::shell_config::tool {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, without line-ending translation; an empty file gives an
// empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_atomically(const fs::path& output, const std::string& text) {
  const fs::path temporary = output.string() + ".tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      throw std::runtime_error("cannot write " + temporary.string());
    }
  }
  // The temporary file sits beside the output, so the rename stays within one folder and replaces
  // an existing file.
  fs::rename(temporary, output);
}

}  // namespace qv::app::shell_config::tool
