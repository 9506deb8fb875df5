// diagnostics/fake/fake_shell_ports.hpp - opener and downloads folder that record calls, for tests.
//
// Lives on: the test's thread (no locking; calls are made from one task at a time).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/shell_ports.hpp"

namespace qv::app::diagnostics {

class FakeFileOpener final : public FileOpener {
 public:
  std::optional<std::string> failure;  // when set, every call fails with this text
  std::vector<std::filesystem::path> opened;
  std::vector<std::filesystem::path> revealed;

  [[nodiscard]] std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    opened.push_back(path);
    if (failure) return std::unexpected(*failure);
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override {
    revealed.push_back(path);
    if (failure) return std::unexpected(*failure);
    return {};
  }
};

class FakeDownloadsFolder final : public DownloadsFolder {
 public:
  std::optional<std::filesystem::path> folder;

  [[nodiscard]] std::optional<std::filesystem::path> downloads_dir() override { return folder; }
};

}  // namespace qv::app::diagnostics
