// metrics/repositories/save_dialog.hpp - the desktop's save dialog, as the CSV export sees it.
//
// The agent fills it with the shell's file dialog (its answer arrives on the main thread and is
// handed to the waiting task through a one-shot channel); tests answer it themselves.
//
// Lives on: any thread (plain values); the dialog's awaitable runs on the calling task.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qv::app::metrics {

struct SaveDialogRequest {
  std::string title;        // translated
  std::string filter_name;  // translated
  std::string extension;    // without the dot: "csv"
  std::string default_name;
  std::optional<std::filesystem::path> start_folder;  // none: the desktop's choice
};

// The chosen path, or nothing when the dialog was dismissed or failed.
using SaveDialog = std::function<boost::asio::awaitable<std::optional<std::filesystem::path>>(SaveDialogRequest)>;

}  // namespace qv::app::metrics
