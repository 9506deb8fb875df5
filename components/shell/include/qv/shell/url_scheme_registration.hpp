// qv/shell/url_scheme_registration.hpp - telling the desktop that the program opens its URLs.
//
// Writes a desktop entry "<data home>/applications/<desktop file>" whose MimeType lists
// "x-scheme-handler/<scheme>" for each scheme and whose Exec line starts the executable with the
// URL ("%u"), and makes it the default handler of those schemes in "<config home>/mimeapps.list"
// (other entries of that file are kept). The desktop then hands "quorvane://..." links to a new
// launch of the program, which single instance forwards to the running one.
//
// Lives on: any thread (functions; they write files).
// Errors: qv::shell::Error (Code::Io; Code::InvalidMessage for a scheme or path that cannot be
// written into a desktop entry).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qv/shell/error.hpp"

namespace qv::shell {

struct XdgFolders {
  std::filesystem::path data_home;    // $XDG_DATA_HOME, else $HOME/.local/share
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME, else $HOME/.config
};

struct UrlSchemeRegistration {
  std::string desktop_file_name;  // "com.quorvane.agent.desktop"
  std::string product_name;       // "Quorvane"
  std::filesystem::path executable;
  std::vector<std::string> schemes;  // "quorvane": a letter, then letters, digits, "+", "-", "."
  XdgFolders folders;
};

// Code::Io when neither the XDG variables nor HOME are set.
[[nodiscard]] std::expected<XdgFolders, Error> xdg_folders_from_environment();

// The running program's own path (/proc/self/exe).
[[nodiscard]] std::expected<std::filesystem::path, Error> current_executable();

// The desktop entry's text.
[[nodiscard]] std::expected<std::string, Error> desktop_entry_text(const UrlSchemeRegistration& registration);

[[nodiscard]] std::expected<void, Error> register_url_schemes(const UrlSchemeRegistration& registration);

}  // namespace qv::shell
