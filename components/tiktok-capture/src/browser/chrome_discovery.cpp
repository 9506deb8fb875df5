// qv/tiktok_capture/browser/chrome_discovery.cpp - Chrome candidate lists, the lookup and the port file.
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"

#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "qv/text/utf8.hpp"

namespace qv::tiktok_capture {
namespace fs = std::filesystem;
namespace {

// Finds a Chrome executable and reads the DevTools address from a browser profile. The search
// builders only list candidate paths; find_chrome then tests the registered paths, the Windows
// folders and the candidates in that order, and returns the first regular file or the places it
// checked. For the address, the port file is loaded whole and its first two lines become a
// loopback ws URL. File system errors count as "not there" and do not throw.
bool names_regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // follows symbolic links
}

// Chrome's executable in a Windows folder, joined the Windows way.
std::string chrome_under(std::string_view folder) {
  // Joined by hand because fs::path would insert '/' on other systems. "C:\Apps" and "C:\Apps\"
  // give the same result.
  std::string path(folder);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + "Google\\Chrome\\Application\\chrome.exe";
}

// Used only for the list of checked places: an unset folder is shown by its variable name, as in
// "%PROGRAMFILES%\Google\Chrome\Application\chrome.exe".
std::string windows_chrome_place(const std::optional<std::string>& folder, std::string_view placeholder) {
  return chrome_under(folder ? std::string_view(*folder) : placeholder);
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlank);
  // For " 9222\r" first is 1 and last is 4, so 4 characters remain.
  return text.substr(first, last - first + 1);
}

std::optional<unsigned> parse_port(std::string_view text) {
  // from_chars does not accept a plus sign, so a single one is removed first.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be consumed, so "9222x" fails; a number too large for unsigned is reported
  // through ec, and 0 and 65536 fall outside the range.
  if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

ChromeSearch macos_chrome_search(std::optional<std::string_view> home) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kBrowsers{{
      {"Google Chrome.app", "Google Chrome"},
      {"Google Chrome Beta.app", "Google Chrome Beta"},
      {"Google Chrome Canary.app", "Google Chrome Canary"},
      {"Chromium.app", "Chromium"},
      {"Brave Browser.app", "Brave Browser"},
  }};
  std::vector<fs::path> roots{fs::path("/Applications")};
  // An empty home would give the relative path "Applications", so it is treated like a missing
  // one.
  if (home && !home->empty()) roots.push_back(fs::path(*home) / "Applications");
  ChromeSearch search;
  // The list order is the preference order: a browser is tried in both roots before the next one,
  // so Chrome in the home folder comes before Beta in /Applications.
  for (const auto& [bundle, executable] : kBrowsers) {
    for (const fs::path& root : roots) search.candidates.push_back(root / bundle / "Contents" / "MacOS" / executable);
  }
  return search;
}

ChromeSearch linux_chrome_search() {
  constexpr std::array<std::string_view, 4> kNames{"google-chrome", "google-chrome-stable", "chromium",
                                                   "chromium-browser"};
  constexpr std::array<std::string_view, 2> kRoots{"/usr/bin", "/opt/google/chrome"};
  ChromeSearch search;
  for (const std::string_view name : kNames) {
    // Gives 8 candidates, starting with /usr/bin/google-chrome and
    // /opt/google/chrome/google-chrome.
    for (const std::string_view root : kRoots) search.candidates.push_back(fs::path(root) / name);
  }
  return search;
}

ChromeSearch platform_chrome_search() { return linux_chrome_search(); }

std::expected<fs::path, std::vector<std::string>> find_chrome(const ChromeSearch& search) {
  for (const auto* value : {&search.app_path_machine, &search.app_path_user}) {
    // A registered path whose file is gone is passed over, and the search goes on.
    if (*value && names_regular_file(fs::path(**value))) return fs::path(**value);
  }
  for (const auto* folder : {&search.program_files, &search.program_files_x86, &search.local_app_data}) {
    if (!*folder) continue;
    const fs::path path(chrome_under(**folder));
    if (names_regular_file(path)) return path;
  }
  for (const fs::path& candidate : search.candidates) {
    if (names_regular_file(candidate)) return candidate;
  }

  std::vector<std::string> checked;
  // A search with candidates reports only those; without them the Windows registry keys and
  // folders are reported.
  if (!search.candidates.empty()) {
    for (const fs::path& candidate : search.candidates) checked.push_back(candidate.string());
    return std::unexpected(std::move(checked));
  }
  checked.emplace_back(R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe)");
  checked.emplace_back(R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe)");
  checked.push_back(windows_chrome_place(search.program_files, "%PROGRAMFILES%"));
  checked.push_back(windows_chrome_place(search.program_files_x86, "%PROGRAMFILES(X86)%"));
  checked.push_back(windows_chrome_place(search.local_app_data, "%LOCALAPPDATA%"));
  return std::unexpected(std::move(checked));
}

std::optional<std::string> parse_devtools_port_file(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  const auto first_end = text.find('\n');
  // The first line must be ended by a newline: "9222" alone is refused, as the path is still
  // absent.
  if (first_end == std::string_view::npos) return std::nullopt;
  const auto port = parse_port(trim_ascii(text.substr(0, first_end)));
  if (!port) return std::nullopt;
  std::string_view rest = text.substr(first_end + 1);
  // The second line may lack a newline, since substr with npos takes the rest. Trimming also
  // removes the '\r' of Windows line ends.
  const std::string_view path = trim_ascii(rest.substr(0, rest.find('\n')));
  if (path.empty() || !path.starts_with('/')) return std::nullopt;
  return "ws://127.0.0.1:" + std::to_string(*port) + std::string(path);
}

std::optional<std::string> read_devtools_url(const fs::path& profile_dir) {
  std::ifstream file(profile_dir / "DevToolsActivePort", std::ios::binary);
  // An absent file and a malformed one both give nullopt, so the caller cannot tell them apart.
  if (!file) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return parse_devtools_port_file(text);
}

}  // namespace qv::tiktok_capture
