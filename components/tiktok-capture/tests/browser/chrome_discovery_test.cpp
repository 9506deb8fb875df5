// tests/browser/chrome_discovery_test.cpp - candidate lists, the lookup and the DevTools port file.
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "temp_folder.hpp"

namespace qv::tiktok_capture {
namespace chrome_discovery_test {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::vector<std::string> texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& path : paths) out.push_back(path.string());
  return out;
}

TEST(ChromeDiscovery, MacosListPutsBrowserOrderBeforeFolderOrder) {
  EXPECT_EQ(texts(macos_chrome_search("/Users/ana").candidates),
            (std::vector<std::string>{
                "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
                "/Users/ana/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
                "/Applications/Google Chrome Beta.app/Contents/MacOS/Google Chrome Beta",
                "/Users/ana/Applications/Google Chrome Beta.app/Contents/MacOS/Google Chrome Beta",
                "/Applications/Google Chrome Canary.app/Contents/MacOS/Google Chrome Canary",
                "/Users/ana/Applications/Google Chrome Canary.app/Contents/MacOS/Google Chrome Canary",
                "/Applications/Chromium.app/Contents/MacOS/Chromium",
                "/Users/ana/Applications/Chromium.app/Contents/MacOS/Chromium",
                "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser",
                "/Users/ana/Applications/Brave Browser.app/Contents/MacOS/Brave Browser",
            }));
  for (const std::optional<std::string_view> home : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    const auto candidates = macos_chrome_search(home).candidates;
    ASSERT_EQ(candidates.size(), 5u);
    for (const fs::path& path : candidates) EXPECT_TRUE(path.string().starts_with("/Applications/")) << path;
  }
  EXPECT_FALSE(macos_chrome_search("/Users/ana").app_path_machine.has_value());
}

TEST(ChromeDiscovery, LinuxListCoversChromeAndChromiumUnderUsrBinAndOpt) {
  EXPECT_EQ(texts(linux_chrome_search().candidates),
            (std::vector<std::string>{"/usr/bin/google-chrome", "/opt/google/chrome/google-chrome",
                                      "/usr/bin/google-chrome-stable", "/opt/google/chrome/google-chrome-stable",
                                      "/usr/bin/chromium", "/opt/google/chrome/chromium", "/usr/bin/chromium-browser",
                                      "/opt/google/chrome/chromium-browser"}));
}

TEST(ChromeDiscovery, TheFirstRegularFileWinsFoldersDoNotCountLinksDo) {
  TempFolder root;
  const fs::path user_chrome = root.write("home/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", "");
  root.write("Applications/Brave Browser.app/Contents/MacOS/Brave Browser", "");
  ChromeSearch search;
  for (const fs::path& candidate : macos_chrome_search("/home").candidates) {
    search.candidates.push_back(root.path() / candidate.relative_path());
  }
  // Chrome only in the user's folder, Brave in the machine's: Chrome, by browser order.
  EXPECT_EQ(find_chrome(search), user_chrome);

  ChromeSearch odd;
  fs::create_directories(root.path() / "a-folder");
  const fs::path real = root.write("bin/chrome-real", "");
  fs::create_symlink(real, root.path() / "chrome-link");
  odd.candidates = {root.path() / "missing", root.path() / "a-folder", root.path() / "chrome-link"};
  EXPECT_EQ(find_chrome(odd), root.path() / "chrome-link");

  ChromeSearch none;
  none.candidates = {root.path() / "missing", root.path() / "a-folder"};
  EXPECT_EQ(find_chrome(none), std::unexpected(texts(none.candidates)));
}

TEST(ChromeDiscovery, WindowsLookupTriesAppPathsFirstAndReportsRegistryAndFolders) {
  TempFolder root;
  const fs::path chrome = root.write("Chrome/chrome.exe", "");
  ChromeSearch search;
  search.app_path_machine = (root.path() / "nothing.exe").string();
  search.app_path_user = chrome.string();
  search.program_files = R"(C:\Program Files)";
  EXPECT_EQ(find_chrome(search), chrome);

  EXPECT_EQ(find_chrome(ChromeSearch{}),
            std::unexpected(std::vector<std::string>{
                R"(HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe)",
                R"(HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe)",
                R"(%PROGRAMFILES%\Google\Chrome\Application\chrome.exe)",
                R"(%PROGRAMFILES(X86)%\Google\Chrome\Application\chrome.exe)",
                R"(%LOCALAPPDATA%\Google\Chrome\Application\chrome.exe)",
            }));
  ChromeSearch known;
  known.program_files = R"(C:\Program Files)";
  const auto checked = find_chrome(known);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error()[2], R"(C:\Program Files\Google\Chrome\Application\chrome.exe)");
}

TEST(DevToolsPortFile, ReadsPortAndPathIntoALoopbackUrl) {
  struct Case {
    const char* text;
    std::optional<std::string> url;
  };
  const std::vector<Case> cases{
      {"9222\n/devtools/browser/abc\n", "ws://127.0.0.1:9222/devtools/browser/abc"},
      {"9222\r\n/devtools/browser/abc\r\n", "ws://127.0.0.1:9222/devtools/browser/abc"},
      {" +9222 \n /devtools/browser/abc \nextra\n", "ws://127.0.0.1:9222/devtools/browser/abc"},
      {"65535\n/p", "ws://127.0.0.1:65535/p"},
      {"0\n/devtools/browser/abc", std::nullopt},
      {"70000\n/devtools/browser/abc", std::nullopt},
      {"-1\n/devtools/browser/abc", std::nullopt},
      {"92a2\n/devtools/browser/abc", std::nullopt},
      {"9222", std::nullopt},
      {"9222\n", std::nullopt},
      {"9222\ndevtools/browser/abc", std::nullopt},
      {"9222\n/devtools/\xff", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_devtools_port_file(c.text), c.url) << c.text;

  TempFolder profile;
  EXPECT_EQ(read_devtools_url(profile.path()), std::nullopt);
  profile.write("DevToolsActivePort", "41234\n/devtools/browser/0f1e\n");
  EXPECT_EQ(read_devtools_url(profile.path()), "ws://127.0.0.1:41234/devtools/browser/0f1e");
}

}  // namespace
}  // namespace chrome_discovery_test
}  // namespace qv::tiktok_capture
