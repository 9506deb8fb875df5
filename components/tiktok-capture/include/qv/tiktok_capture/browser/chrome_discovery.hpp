// qv/tiktok_capture/browser/chrome_discovery.hpp - finding the Chrome executable and its DevTools endpoint.
//
// A search is an ordered list of places; the first that holds a regular file (symbolic links
// followed) wins, and when none does the caller gets the list of places checked, which the
// capture start shows with "chrome_not_found". The Linux, macOS and Windows lists are pure
// functions of their inputs; `find_chrome` is the one lookup for all of them. `read_devtools_url`
// turns the "DevToolsActivePort" file Chrome writes into its profile folder into the browser
// endpoint "ws://127.0.0.1:{port}{path}".
//
// Lives on: any thread (stateless; touches only the file system).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tiktok_capture {

// Where to look, in this order of use: the two App Paths values, Chrome's folder under each of the
// three folders, then the candidates. Only Windows fills the optional fields.
struct ChromeSearch {
  std::vector<std::filesystem::path> candidates;
  std::optional<std::string> app_path_machine;   // HKLM App Paths value for chrome.exe
  std::optional<std::string> app_path_user;      // HKCU App Paths value for chrome.exe
  std::optional<std::string> program_files;      // %PROGRAMFILES%
  std::optional<std::string> program_files_x86;  // %PROGRAMFILES(X86)%
  std::optional<std::string> local_app_data;     // %LOCALAPPDATA%
};

// Google Chrome, Chrome Beta, Chrome Canary, Chromium and Brave, each under "/Applications" and
// then under "<home>/Applications" when `home` is given and not empty.
[[nodiscard]] ChromeSearch macos_chrome_search(std::optional<std::string_view> home);

// google-chrome, google-chrome-stable, chromium and chromium-browser, each under "/usr/bin" and
// then under "/opt/google/chrome".
[[nodiscard]] ChromeSearch linux_chrome_search();

// The search of the platform this agent runs on (Linux).
[[nodiscard]] ChromeSearch platform_chrome_search();

// The first existing regular file of `search`, or the places checked: every candidate when there
// are candidates, otherwise the two registry places and the three Chrome folders (placeholders
// such as "%PROGRAMFILES%\Google\Chrome\Application\chrome.exe" for unknown folders).
[[nodiscard]] std::expected<std::filesystem::path, std::vector<std::string>> find_chrome(const ChromeSearch& search);

// "ws://127.0.0.1:{port}{path}" from "<profile>/DevToolsActivePort" (port 1 to 65535 on the first
// line, a path starting with "/" on the second); nothing when the file is missing or malformed.
[[nodiscard]] std::optional<std::string> read_devtools_url(const std::filesystem::path& profile_dir);

// The same reading of the file's text.
[[nodiscard]] std::optional<std::string> parse_devtools_port_file(std::string_view text);

}  // namespace qv::tiktok_capture
