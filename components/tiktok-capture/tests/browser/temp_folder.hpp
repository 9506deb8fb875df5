// tests/browser/temp_folder.hpp - a fresh folder under the system's temporary folder, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#include "qv/testing/temp_folder.hpp"

namespace qv::tiktok_capture::testing {

// Named "qv-browser-...", only the owner may enter it (mode 0700).
class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-browser-", {.owner_only = true}) {}

  // Writes `content` to `name` (folders created) and returns its path.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view content) const {
    const std::filesystem::path file = path() / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
};

}  // namespace qv::tiktok_capture::testing
