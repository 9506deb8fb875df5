// The real quorvane-agent with its GTK window on Xvfb and a private session bus without services
// (no keyring, no tray host): started with "--minimized" it keeps the window hidden; a later
// launch shows it centred at its size, with its minimum size, the title of
// the catalogue and the application's icon. A screenshot of the shown window is kept under
// <build>/test-artifacts/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/testing/fake_cloud.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"
#include "tests/e2e/x_display.hpp"

namespace qv::app::main::e2e {
namespace window_e2e_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

fs::path artifacts_folder() {
  const char* folder = std::getenv("QV_AGENT_E2E_ARTIFACTS");
  fs::path path = folder != nullptr ? folder : "test-artifacts";
  fs::create_directories(path);
  return path;
}

// The main window's title in the catalogue's fallback language, which a fresh agent uses.
std::string catalogue_window_title() {
  std::ifstream in(fs::path(QV_TEST_LOCALES_DIR) / "es" / "agent.json");
  const nlohmann::json catalogue = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  return catalogue.at("shell").at("window_title").get<std::string>();
}

// Width and height from a PNG file's header, {0, 0} when it is not a PNG.
std::pair<int, int> png_size(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(24, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (!in || !head.starts_with("\x89PNG\r\n\x1a\n")) return {0, 0};
  const auto number = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value * 256 + static_cast<unsigned char>(head[at + i]);
    return value;
  };
  return {number(16), number(20)};
}

// The mean of the red, green and blue samples of a binary PPM (P6, 8 bits) file; -1 when it is
// not one.
double mean_sample(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int max_value = 0;
  in >> magic >> width >> height >> max_value;
  in.get();
  if (!in || magic != "P6" || max_value != 255 || width <= 0 || height <= 0) return -1;
  const std::string samples(std::istreambuf_iterator<char>(in), {});
  if (samples.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return -1;
  double sum = 0;
  for (const char sample : samples) sum += static_cast<unsigned char>(sample);
  return sum / static_cast<double>(samples.size());
}

TEST(AgentWindowE2e, StartedMinimizedTheWindowStaysHiddenUntilALaterLaunchShowsIt) {
  const char* display_name = std::getenv("DISPLAY");
  ASSERT_NE(display_name, nullptr) << "run under an X server (the test command starts Xvfb)";
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run on a private session bus (the test command's)";
  std::unique_ptr<XDisplay> x = XDisplay::open();
  ASSERT_NE(x, nullptr) << "cannot reach the X server " << display_name;
  const std::string title = catalogue_window_title();

  qv::testing::FakeCloud cloud;
  const AgentHome home("qv-agent-window-e2e");
  const fs::path bridge_file = home.bridge_file();
  std::map<std::string, std::string> env = home.env(cloud.base_url());
  env["DISPLAY"] = display_name;

  AgentProcess agent = AgentProcess::start(agent_program(), {"--minimized"}, env);
  ASSERT_TRUE(wait_for_file(bridge_file, milliseconds(60'000))) << "the agent never opened its test bridge";
  BridgeSocket page(bridge_file);
  ASSERT_TRUE(page.invoke("app_info")["ok"].get<bool>()) << "the agent has finished starting";
  EXPECT_FALSE(x->ever_mapped(title)) << "started with --minimized, the window stays hidden";

  AgentProcess later = AgentProcess::start(agent_program(), {}, env);
  EXPECT_EQ(later.wait_exit(milliseconds(30'000)), 0) << "a later launch hands over and ends";
  const std::optional<unsigned long> window = x->wait_viewable(title, milliseconds(30'000));
  ASSERT_TRUE(window) << "the later launch never showed the window titled " << title;

  // What the window shows the moment it is mapped, before the page may have painted: the page's
  // dark background, never the toolkit's light one.
  const fs::path first = artifacts_folder() / "agent-main-window-first-frame.ppm";
  ASSERT_EQ(run_tool({"import", "-depth", "8", "-window", std::to_string(*window), first.string()}), 0);
  const double first_mean = mean_sample(first);
  EXPECT_GE(first_mean, 0.0);
  EXPECT_LT(first_mean, 48.0) << "the window first shows a light background";

  const XWindowFacts facts = x->facts(*window);
  EXPECT_TRUE(facts.viewable);
  EXPECT_EQ(facts.title, title);
  EXPECT_EQ(facts.width, 1280);
  EXPECT_EQ(facts.height, 800);
  EXPECT_EQ(facts.x, (x->screen_width() - 1280) / 2) << "centred";
  EXPECT_EQ(facts.y, (x->screen_height() - 800) / 2) << "centred";
  EXPECT_EQ(facts.min_width, 800);
  EXPECT_EQ(facts.min_height, 640);
  EXPECT_EQ(facts.icon_width, 32);
  EXPECT_EQ(facts.icon_height, 32);

  EXPECT_TRUE(x->wait_painted(*window, milliseconds(30'000))) << "the page was never drawn in the window";
  const fs::path shot = artifacts_folder() / "agent-main-window.png";
  EXPECT_EQ(run_tool({"import", "-window", std::to_string(*window), shot.string()}), 0);
  EXPECT_EQ(png_size(shot), (std::pair{1280, 800}));

  EXPECT_TRUE(page.invoke("app_quit_now")["ok"].get<bool>());
  EXPECT_EQ(agent.wait_exit(milliseconds(30'000)), 0);
}

}  // namespace
}  // namespace window_e2e_test
}  // namespace qv::app::main::e2e
