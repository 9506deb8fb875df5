// qv/voice_engine/file_fixture.hpp - whole-file writes and reads for the tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qv::voice_engine::testing {

// Writes and reads whole files as raw bytes; no stream state is checked, so a write to a folder
// that does not exist fails silently and a missing file reads as an empty string.
inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qv::voice_engine::testing
