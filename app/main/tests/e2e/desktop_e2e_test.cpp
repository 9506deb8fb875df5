// The agent on a Linux desktop: what `cmake --install` puts into a prefix (the executable in a
// folder of its version behind the one link naming the current version, a launcher that opens
// "quorvane://" links, hicolor icons from 16 to 512 pixels), and the user's
// handler the running agent registers, as xdg-mime reads it and as xdg-open follows it to the
// running agent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"

namespace qv::app::main::e2e {
namespace desktop_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The command's standard output, its environment given as NAME=value words in front of it.
std::string output_of(const std::map<std::string, std::string>& env, const std::string& command) {
  std::string line = "env";
  for (const auto& [name, value] : env) line.append(" ").append(quoted(name + "=" + value));
  line += " " + command;
  std::string out;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 256> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) out += chunk.data();
  ::pclose(pipe);
  return out;
}

// Width and height from a PNG's header, or {0, 0} when the file is not a PNG.
std::pair<int, int> png_size(const fs::path& file) {
  const std::string bytes = read_all(file);
  if (bytes.size() < 24 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto u32 = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {u32(16), u32(20)};
}

TEST(DesktopInstall, TheExecutableItsLauncherAndItsIconsGoIntoThePrefix) {
  const char* build = std::getenv("QV_BUILD_DIR");
  if (build == nullptr) GTEST_SKIP() << "QV_BUILD_DIR is set by the test command";
  AgentHome home("qv-agent-install-e2e");
  const fs::path prefix = home.root() / "prefix";
  const std::string command = "cmake --install " + quoted(build) + " --prefix " + quoted(prefix.string()) + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // Installing again over the same prefix renames a new link over the old one.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const fs::path root = prefix / "lib" / "quorvane";
  EXPECT_EQ(fs::read_symlink(root / "current"), fs::path("versions") / "0.1.44153");
  EXPECT_TRUE(fs::is_regular_file(root / "versions" / "0.1.44153" / "bin" / "quorvane-agent"));
  EXPECT_EQ(fs::read_symlink(prefix / "bin" / "quorvane-agent"), "../lib/quorvane/current/bin/quorvane-agent")
      << "bin goes through the current link";
  EXPECT_EQ(fs::canonical(prefix / "bin" / "quorvane-agent"),
            fs::canonical(root / "versions" / "0.1.44153" / "bin" / "quorvane-agent"));
  std::vector<std::string> in_root;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) in_root.push_back(entry.path().filename());
  std::sort(in_root.begin(), in_root.end());
  EXPECT_EQ(in_root, (std::vector<std::string>{"current", "versions"}));
  const std::string entry = read_all(prefix / "share" / "applications" / "com.quorvane.agent.desktop");
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/quorvane;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=com.quorvane.agent\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nExec=" + fs::absolute(prefix).string() + "/bin/quorvane-agent %u\n"), std::string::npos)
      << "the launcher runs the program installed in this prefix\n"
      << entry;
  for (const int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const fs::path icon = prefix / "share" / "icons" / "hicolor" / size / "apps" / "com.quorvane.agent.png";
    EXPECT_EQ(png_size(icon), std::make_pair(side, side)) << icon;
  }
}

TEST(DesktopHandler, TheRunningAgentIsTheDefaultHandlerAndXdgOpenHandsItALink) {
  if (!fs::exists("/usr/bin/xdg-mime") || !fs::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "no xdg-utils";
  qv::testing::FakeCloud cloud;
  AgentHome home("qv-agent-handler-e2e");
  std::map<std::string, std::string> env = home.env(cloud.base_url());
  env["DBUS_SESSION_BUS_ADDRESS"] = home.no_session_bus();
  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env);
  ASSERT_TRUE(wait_for_file(home.bridge_file(), milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(home.bridge_file());

  // The desktop as xdg-utils sees it: only the temporary home's folders, no desktop environment.
  std::map<std::string, std::string> desktop = {{"HOME", env["HOME"]},
                                                {"XDG_DATA_HOME", env["XDG_DATA_HOME"]},
                                                {"XDG_CONFIG_HOME", env["XDG_CONFIG_HOME"]},
                                                {"XDG_DATA_DIRS", (home.root() / "no-system-data").string()},
                                                {"XDG_CURRENT_DESKTOP", ""},
                                                {"DESKTOP_SESSION", ""},
                                                {"BROWSER", "/bin/false"}};
  EXPECT_EQ(output_of(desktop, "xdg-mime query default x-scheme-handler/quorvane"), "quorvane-url-handler.desktop\n");

  // xdg-open looks for a handler only when a display is named; the launch it starts hands the
  // link to the running agent before it would open one.
  desktop["DISPLAY"] = ":97";
  desktop["QV_TEST_BRIDGE_FILE"] = (home.root() / "run" / "second-bridge.json").string();
  AgentProcess opener = AgentProcess::start("/usr/bin/xdg-open", {"quorvane://cuenta"}, desktop);
  EXPECT_EQ(opener.wait_exit(milliseconds(30'000)), 0);
  const nlohmann::json navigate = page.next_event("navigate:requested");
  EXPECT_EQ(navigate["payload"], nlohmann::json({{"target", "cuenta"}}));

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace desktop_e2e_test
}  // namespace qv::app::main::e2e
