// qv/shell/dialogs.hpp - native file pickers and message boxes.
//
// A dialog is shown on the main thread, modal to the main window; its answer comes later through
// the completion callback, on the main thread. A cancelled file dialog answers nothing.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::shell {

struct FileFilter {
  std::string name;                     // "Sonidos (WAV, MP3, OGG)"
  std::vector<std::string> extensions;  // without the dot: "wav", "mp3"
};

enum class FileDialogKind : std::uint8_t { OpenFile, SaveFile, PickFolder };

struct FileDialogOptions {
  FileDialogKind kind = FileDialogKind::OpenFile;
  std::string title;
  std::vector<FileFilter> filters;
  std::string default_name;             // SaveFile: the proposed file name
  std::filesystem::path start_folder;   // empty: the desktop's choice
};

// The chosen path, or nothing when the user cancelled.
using FileDialogDone = std::move_only_function<void(std::optional<std::filesystem::path> path)>;

enum class MessageLevel : std::uint8_t { Info, Warning, Error };

struct MessageDialogOptions {
  std::string title;
  std::string text;
  MessageLevel level = MessageLevel::Info;
  bool ask = false;  // OK and Cancel instead of OK alone
};

// True when the user accepted (OK).
using MessageDialogDone = std::move_only_function<void(bool accepted)>;

}  // namespace qv::shell
