// shell/config/app_context.cpp - building the context and the shell's configuration from it.
#include "shell/config/app_context.hpp"

#include <utility>

#include "shell/config/embedded_assets.hpp"
#include "shell/config/window_icon.hpp"

namespace qv::app::shell_config {

std::expected<AppContext, Error> build_app_context(AppConfig config, std::span<const EmbeddedFile> files) {
  if (auto checked = check_app_config(config); !checked) {
    return std::unexpected(checked.error());
  }
  const auto version = parse_semantic_version(config.identity.version);
  if (!version) {
    return std::unexpected(version.error());
  }
  auto assets = std::make_shared<const AssetTable>(files);
  if (!assets->find("/index.html")) {
    return std::unexpected(Error{Code::MissingStartPage, "/index.html"});
  }
  PackageInfo package{config.identity.product_name, *version, {}, {}, "agent"};
  return AppContext{std::move(config), std::move(assets), window_icon(), std::move(package),
                    std::make_shared<const Permissions>(main_window_permissions())};
}

std::expected<AppContext, Error> build_app_context() { return build_app_context(make_app_config(), embedded_ui_files()); }

qv::shell::ShellConfig make_shell_config(const AppContext& context, std::vector<std::string> args) {
  const AppConfig& config = context.config;
  qv::shell::ShellConfig shell;
  shell.identity = {config.identity.product_name, config.identity.identifier, config.identity.version};
  if (const WindowConfig* main = config.window("main")) {
    shell.main_window = qv::shell::WindowSpec{main->label,     main->title,      main->width,     main->height,
                                              main->min_width, main->min_height, main->start_path,
                                              main->background_rgb};
  }
  shell.window_icon = context.window_icon;
  shell.content_security_policy = config.content_security_policy();
  shell.assets = context.assets;
  shell.deep_link_schemes = config.deep_link_schemes();
  shell.args = std::move(args);
  return shell;
}

}  // namespace qv::app::shell_config
