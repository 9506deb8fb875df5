// Tests of the tray menu, the application menu's quit item and the language refresh.
#include "shell/tray_menu.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "platform/ui_language.hpp"
#include "qv/shell/headless_shell.hpp"

namespace qv::app::shell {
namespace tray_menu_test {
namespace {

TEST(TrayMenu, TwoEnabledItemsWithoutShortcutsInTheLanguage) {
  const std::vector<qv::shell::MenuItem> spanish = build_tray_menu(shell_texts("es"));
  ASSERT_EQ(spanish.size(), 2u);
  EXPECT_EQ(spanish[0].id, "open");
  EXPECT_EQ(spanish[0].label, "Abrir");
  EXPECT_EQ(spanish[1].id, "quit");
  EXPECT_EQ(spanish[1].label, "Salir");
  for (const auto& item : spanish) {
    EXPECT_TRUE(item.enabled);
    EXPECT_TRUE(item.accelerator.empty());
  }
  const std::vector<qv::shell::MenuItem> english = build_tray_menu(shell_texts("en"));
  EXPECT_EQ(english[0].label, "Open");
  EXPECT_EQ(english[1].label, "Quit");
}

TEST(TrayMenu, IconIs44By44Rgba) {
  const qv::shell::TrayImage image = tray_icon_image();
  EXPECT_EQ(image.width, 44);
  EXPECT_EQ(image.height, 44);
  EXPECT_EQ(image.rgba.size(), 7744u);
}

TEST(AppMenu, TheTrailingQuitItemBecomesAppQuitOtherMenusStayAsTheyAre) {
  const ShellTexts texts = shell_texts("es");
  const qv::shell::AppMenu menu = with_app_quit_item(qv::shell::default_app_menu("Quorvane"), texts);
  const auto& submenu = std::get<qv::shell::AppSubmenu>(menu.front().value);
  const auto& last = std::get<qv::shell::MenuItem>(submenu.entries.back().value);
  EXPECT_EQ(last.id, "app-quit");
  EXPECT_EQ(last.label, "Salir");
  EXPECT_EQ(last.accelerator, "CmdOrCtrl+Q");

  const qv::shell::AppMenu separator_last = {qv::shell::AppMenuEntry{
      qv::shell::AppSubmenu{"Quorvane", {qv::shell::AppMenuEntry{qv::shell::PredefinedItem::Separator}}}}};
  const qv::shell::AppMenu unchanged = with_app_quit_item(separator_last, texts);
  EXPECT_TRUE(std::holds_alternative<qv::shell::PredefinedItem>(
      std::get<qv::shell::AppSubmenu>(unchanged.front().value).entries.back().value));
  const qv::shell::AppMenu item_first = {
      qv::shell::AppMenuEntry{qv::shell::MenuItem{"x", "X", true, ""}}};
  EXPECT_EQ(with_app_quit_item(item_first, texts).size(), 1u);
  EXPECT_TRUE(with_app_quit_item({}, texts).empty());
}

TEST(ShellTextsRefresh, ALanguageChangeRetitlesTrayAndWindowKeepingTheIds) {
  qv::shell::ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.tray-test", "0.0.0"};
  config.single_instance = false;
  config.args = {"agent"};
  qv::shell::HeadlessShell shell(config);
  std::optional<qv::shell::TrayState> tray;
  std::optional<qv::shell::WindowState> window;
  const auto ran = shell.run([&]() -> std::expected<void, std::string> {
    platform::set_ui_language("es");
    const ShellTexts texts = shell_texts("es");
    auto created = shell.create_tray(qv::shell::TraySpec{"main", texts.tray_tooltip, tray_icon_image(),
                                                         build_tray_menu(texts), false, {}, {}});
    if (!created) return std::unexpected(created.error().message());
    set_main_window_title(shell);
    if (shell.window_state("main")->title != "Quorvane · Agente") return std::unexpected(std::string("title"));
    platform::set_ui_language("en");
    refresh_shell_texts(shell);
    tray = shell.tray_state("main");
    window = shell.window_state("main");
    shell.request_exit(0);
    return {};
  });
  platform::set_ui_language("es");
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  ASSERT_TRUE(tray && window);
  EXPECT_EQ(window->title, "Quorvane · Agent");
  EXPECT_FALSE(window->visible) << "a hidden window is retitled too";
  ASSERT_EQ(tray->menu.size(), 2u);
  EXPECT_EQ(tray->menu[0].id, "open");
  EXPECT_EQ(tray->menu[0].label, "Open");
  EXPECT_EQ(tray->menu[1].label, "Quit");
  EXPECT_EQ(tray->tooltip, "Quorvane");
}

TEST(ShellTextsRefresh, WithoutATrayOnlyTheTitleChanges) {
  qv::shell::ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.tray-test-2", "0.0.0"};
  config.single_instance = false;
  config.args = {"agent"};
  qv::shell::HeadlessShell shell(config);
  std::optional<qv::shell::WindowState> window;
  const auto ran = shell.run([&]() -> std::expected<void, std::string> {
    platform::set_ui_language("fr");
    refresh_shell_texts(shell);
    window = shell.window_state("main");
    shell.request_exit(0);
    return {};
  });
  platform::set_ui_language("es");
  ASSERT_TRUE(ran.has_value());
  EXPECT_EQ(window->title, "Quorvane · Agent");
  EXPECT_FALSE(shell.tray_state("main").has_value());
}

}  // namespace
}  // namespace tray_menu_test
}  // namespace qv::app::shell
