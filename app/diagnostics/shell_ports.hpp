// diagnostics/shell_ports.hpp - the desktop shell's services that the diagnostics commands use.
//
// The shell implements both ports (its opener and its path resolver); the fakes in
// fake/fake_shell_ports.hpp record what was asked.
//
// Lives on: any thread. The shell's implementations may wait for its main thread: never call them
// from a task that the main thread waits for.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace qv::app::diagnostics {

// Opens files and folders with the desktop's default handler.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // Opens a folder in the file manager. The error is the opener's text.
  [[nodiscard]] virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) = 0;
  // Shows the folder holding `path` with that file selected.
  [[nodiscard]] virtual std::expected<void, std::string> reveal_path(const std::filesystem::path& path) = 0;
};

// Where the user keeps downloads.
class DownloadsFolder {
 public:
  virtual ~DownloadsFolder() = default;
  // The user's downloads folder; nullopt when no home folder can be found.
  [[nodiscard]] virtual std::optional<std::filesystem::path> downloads_dir() = 0;
};

}  // namespace qv::app::diagnostics
