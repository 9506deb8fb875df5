// Tests of the desktop's Downloads folder as the diagnostics export finds it.
#include "main/diagnostics_adapters.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qv/testing/temp_folder.hpp"

namespace qv::app::main {
namespace diagnostics_adapters_test {
namespace {

namespace fs = std::filesystem;

// Checks how xdg_download_dir picks the Downloads folder from user-dirs.dirs. Home and the
// configuration folder are passed in, so the settings of the desktop running the test play no
// part. In these cases a quoted value that is absolute or starts with $HOME is taken, and anything
// else gives Downloads under home.
TEST(XdgDownloadDir, TheUserFolderOfUserDirsWinsOverHomeDownloads) {
  const qv::testing::TempFolder config("qv-user-dirs-");
  struct Case {
    std::string file;  // the text of user-dirs.dirs
    fs::path expected;
  };
  // Escaped quotes inside a value are undone, and $HOME may stand alone. Unquoted, relative and
  // commented-out values count as not set.
  const std::vector<Case> cases = {
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\nXDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n",
       "/home/ana/Descargas"},
      {"XDG_DOWNLOAD_DIR=\"/srv/ana/bajadas\"\n", "/srv/ana/bajadas"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Mis \\\"bajadas\\\"\"\n", "/home/ana/Mis \"bajadas\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ana"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/ana/Downloads"},
      {"XDG_DOWNLOAD_DIR=relative/path\n", "/home/ana/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"relative/path\"\n", "/home/ana/Downloads"},
      {"#XDG_DOWNLOAD_DIR=\"$HOME/Old\"\n", "/home/ana/Downloads"},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // next line reads it; trunc removes the previous row's text.
    std::ofstream(config / "user-dirs.dirs", std::ios::trunc) << c.file;
    EXPECT_EQ(xdg_download_dir("/home/ana", config.path()), c.expected) << c.file;
  }
}

TEST(XdgDownloadDir, WithoutUserDirsItIsHomeDownloads) {
  const qv::testing::TempFolder config("qv-user-dirs-");
  // First a folder without the file, then no configuration folder at all.
  EXPECT_EQ(xdg_download_dir("/home/ana", config.path()), fs::path("/home/ana/Downloads"));
  EXPECT_EQ(xdg_download_dir("/home/ana", std::nullopt), fs::path("/home/ana/Downloads"));
}

}  // namespace
}  // namespace diagnostics_adapters_test
}  // namespace qv::app::main
